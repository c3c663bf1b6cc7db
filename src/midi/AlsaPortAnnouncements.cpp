// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaPortAnnouncements.h"

#include "PortCatchUp.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pentrix::midi
{
namespace
{
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

/** alsa-lib prints every error to stderr unless a handler is set; an absent sequencer would
    print at every look. The handler is process-wide, so it is set only around our own opens. */
struct QuietAlsaErrors
{
    QuietAlsaErrors() { snd_lib_error_set_handler(ignoreAlsaError); }
    ~QuietAlsaErrors() { snd_lib_error_set_handler(nullptr); }
    QuietAlsaErrors(const QuietAlsaErrors&) = delete;
    QuietAlsaErrors& operator=(const QuietAlsaErrors&) = delete;
};

snd_seq_t* openSequencerQuietly(int streams, int mode)
{
    const QuietAlsaErrors quiet;
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", streams, mode) < 0)
        return nullptr;
    return sequencer;
}

using Address = std::pair<int, int>;

// As JUCE's ALSA backend forms MidiDeviceInfo::identifier.
juce::String identifierOf(const Address& address)
{
    return juce::String(address.first) + "-" + juce::String(address.second);
}

// JUCE lists a port as an input if others may subscribe to read it, as an output if to write.
bool isListed(unsigned int capability)
{
    return (capability & (SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE)) != 0;
}

/** Hands announcements from the listening thread to the message thread, in order, without ever
    waiting for it. Shared with the posted calls, so that one still queued when the owner goes
    finds it closed rather than gone. */
class Mailbox : public std::enable_shared_from_this<Mailbox>
{
public:
    explicit Mailbox(MidiPorts::AnnouncementListener toTell) : listener(std::move(toTell)) {}

    void post(std::vector<PortAnnouncement>& batch)
    {
        bool mustPost = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            waiting.insert(waiting.end(), batch.begin(), batch.end());
            mustPost = !posted;
            posted = true;
        }
        batch.clear();
        if (mustPost)
            juce::MessageManager::callAsync([self = shared_from_this()] { self->deliver(); });
    }

    /** Message thread. Nothing is told after this, the announcement being told included. */
    void close() { closed = true; }

private:
    void deliver()
    {
        // One at a time, so that a listener that dispatches messages itself keeps the order.
        while (!closed)
        {
            PortAnnouncement next;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (waiting.empty())
                {
                    posted = false;
                    return;
                }
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            listener(next);
        }
    }

    const MidiPorts::AnnouncementListener listener;
    std::atomic<bool> closed {false};
    std::mutex mutex;
    std::deque<PortAnnouncement> waiting;
    bool posted = false;
};
} // namespace

struct AlsaPortAnnouncements::Listening
{
    ~Listening()
    {
        if (thread.joinable())
        {
            const eventfd_t one = 1;
            eventfd_write(wakeUp, one);
            thread.join();
        }
        if (mailbox != nullptr)
            mailbox->close();
        if (wakeUp >= 0)
            ::close(wakeUp);
        if (sequencer != nullptr)
            snd_seq_close(sequencer);
    }

    bool open(MidiPorts::AnnouncementListener listener)
    {
        sequencer = openSequencerQuietly(SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        if (sequencer == nullptr)
            return false;

        snd_seq_set_client_name(sequencer, "Pentrix port announcements");
        clientId = snd_seq_client_id(sequencer);

        // Writable by us alone: without SUBS_WRITE nobody lists it, with NO_EXPORT nobody else
        // may connect it.
        const int port =
            snd_seq_create_simple_port(sequencer, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                       SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || snd_seq_connect_from(sequencer, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
            return false;

        // Listed after subscribing, so that no port can start unseen in between.
        known = listedPorts();

        wakeUp = eventfd(0, EFD_CLOEXEC);
        if (wakeUp < 0)
            return false;

        mailbox = std::make_shared<Mailbox>(std::move(listener));
        listening = true;
        thread = std::thread(
            [this]
            {
                run();
                listening = false;
            });
        return true;
    }

    std::map<Address, juce::String> listedPorts() const
    {
        std::map<Address, juce::String> ports;
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_alloca(&portInfo);

        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(sequencer, clientInfo) == 0)
        {
            const int client = snd_seq_client_info_get_client(clientInfo);
            if (client == clientId)
                continue;
            snd_seq_port_info_set_client(portInfo, client);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(sequencer, portInfo) == 0)
                if (isListed(snd_seq_port_info_get_capability(portInfo)))
                    ports.emplace(Address {client, snd_seq_port_info_get_port(portInfo)},
                                  juce::String(snd_seq_port_info_get_name(portInfo)));
        }
        return ports;
    }

    enum class Now
    {
        listed,
        unlisted,
        gone
    };

    /** Where the port is now, and its name while it is there. */
    Now portNow(const Address& address, juce::String& name) const
    {
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_port_info_alloca(&portInfo);
        if (snd_seq_get_any_port_info(sequencer, address.first, address.second, portInfo) < 0)
            return Now::gone;
        name = snd_seq_port_info_get_name(portInfo);
        return isListed(snd_seq_port_info_get_capability(portInfo)) ? Now::listed : Now::unlisted;
    }

    void run()
    {
        const int count = snd_seq_poll_descriptors_count(sequencer, POLLIN);
        std::vector<pollfd> descriptors((size_t)count + 1);
        descriptors[0] = {wakeUp, POLLIN, 0};
        snd_seq_poll_descriptors(sequencer, descriptors.data() + 1, (unsigned int)count, POLLIN);

        std::vector<PortAnnouncement> batch;
        for (;;)
        {
            if (poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR)
                return;
            if ((descriptors[0].revents & POLLIN) != 0)
                return;
            // The sequencer itself failed: isListening tells the owner, who starts afresh later.
            for (std::size_t i = 1; i < descriptors.size(); ++i)
                if ((descriptors[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return;

            for (;;)
            {
                snd_seq_event_t* event = nullptr;
                const int result = snd_seq_event_input(sequencer, &event);
                if (result == -ENOSPC)
                    catchUpAfterOverflow(batch);
                else if (result == -EAGAIN || result == -EINTR)
                    break;
                else if (result < 0)
                {
                    if (!batch.empty())
                        mailbox->post(batch);
                    return;
                }
                else if (event != nullptr)
                    take(*event, batch);
            }

            if (!batch.empty())
                mailbox->post(batch);
        }
    }

    void take(const snd_seq_event_t& event, std::vector<PortAnnouncement>& batch)
    {
        if (event.source.client != SND_SEQ_CLIENT_SYSTEM)
            return;

        const Address address {event.data.addr.client, event.data.addr.port};
        if (address.first == clientId)
            return;

        switch (event.type)
        {
            case SND_SEQ_EVENT_PORT_START:
            case SND_SEQ_EVENT_PORT_CHANGE:
                // Asked now, the port may already be a later one under the same address, whose own
                // start follows this one's exit. A port already gone is told as started all the
                // same: a look at the lists may have shown it, and its exit must then be told too.
                switch (juce::String name; portNow(address, name))
                {
                    case Now::listed:
                        start(address, name, batch);
                        break;
                    case Now::gone:
                        if (event.type == SND_SEQ_EVENT_PORT_START)
                            start(address, name, batch);
                        break;
                    case Now::unlisted:
                        exit(address, batch);
                        break;
                }
                break;
            case SND_SEQ_EVENT_PORT_EXIT:
                exit(address, batch);
                break;
            case SND_SEQ_EVENT_CLIENT_EXIT:
                for (auto it = known.lower_bound({address.first, 0});
                     it != known.end() && it->first.first == address.first;)
                {
                    batch.push_back({PortAnnouncement::Kind::exited, identifierOf(it->first)});
                    it = known.erase(it);
                }
                break;
            default:
                break;
        }
    }

    void start(const Address& address, const juce::String& name, std::vector<PortAnnouncement>& batch)
    {
        // A rename is no start: the port and its connections are the same.
        if (known.emplace(address, name).second)
            batch.push_back({PortAnnouncement::Kind::started, identifierOf(address)});
        else
            known[address] = name;
    }

    void exit(const Address& address, std::vector<PortAnnouncement>& batch)
    {
        if (known.erase(address) > 0)
            batch.push_back({PortAnnouncement::Kind::exited, identifierOf(address)});
    }

    // Announcements were lost when our input overflowed: the ports there now are compared with
    // those told, rather than all told as gone and back, which would open the chosen ones afresh.
    void catchUpAfterOverflow(std::vector<PortAnnouncement>& batch)
    {
        const auto now = listedPorts();
        const auto named = [](const std::map<Address, juce::String>& ports)
        {
            NamedPorts byIdentifier;
            for (const auto& [address, name] : ports)
                byIdentifier[identifierOf(address)] = name;
            return byIdentifier;
        };
        const auto changes = catchUp(named(known), named(now));
        batch.insert(batch.end(), changes.begin(), changes.end());
        known = now;
    }

    snd_seq_t* sequencer = nullptr;
    int clientId = -1;
    int wakeUp = -1;
    // The ports told as there, with their names: the listening thread's alone once it runs.
    std::map<Address, juce::String> known;
    std::shared_ptr<Mailbox> mailbox;
    std::atomic<bool> listening {false};
    std::thread thread;
};

std::unique_ptr<AlsaPortAnnouncements> AlsaPortAnnouncements::open(MidiPorts::AnnouncementListener listener)
{
    auto listening = std::make_unique<Listening>();
    if (!listening->open(std::move(listener)))
        return nullptr;
    return std::unique_ptr<AlsaPortAnnouncements>(new AlsaPortAnnouncements(std::move(listening)));
}

AlsaPortAnnouncements::AlsaPortAnnouncements(std::unique_ptr<Listening> state) : listening(std::move(state)) {}

AlsaPortAnnouncements::~AlsaPortAnnouncements() = default;

bool AlsaPortAnnouncements::isListening() const
{
    return listening->listening.load();
}

int AlsaPortAnnouncements::getClientId() const
{
    return listening->clientId;
}

bool AlsaSequencer::canBeOpened()
{
    auto* sequencer = openSequencerQuietly(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (sequencer == nullptr)
        return false;
    snd_seq_close(sequencer);
    return true;
}
} // namespace pentrix::midi
