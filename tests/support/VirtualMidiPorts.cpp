// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualMidiPorts.h"

#include <gtest/gtest.h>
// JUCE's own parser, header only: the bus puts pieces together as JUCE's ALSA input thread does.
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

using namespace pentrix::midi;

// An input port with its own delivery thread. The mutex guards the queue, both flags and
// wireFreeAt; the atomics are set by bus calls that don't take it.
struct VirtualMidiBus::Input
{
    // One sequencer event: a whole message, or a piece of a SysEx from a port marked as hardware.
    struct Pending
    {
        Bytes bytes;
        Clock::time_point notBefore;
    };

    Input(const juce::String& portName, const juce::String& portIdentifier) : name(portName), identifier(portIdentifier)
    {
    }

    const juce::String name, identifier;
    // Unplugged inputs leave the bus at once.
    static constexpr bool present = true;
    // Starts off for each new Input, so a port added again under an identifier still in
    // enabledInputs stays silent until it is disabled and enabled once more.
    std::atomic<bool> enabled {false};
    // Set when a callback throws, and stays set for the life of this Input.
    std::atomic<bool> failed {false};
    // Zero means no wire time: a message is due as soon as its delay is over and the wire is free.
    std::atomic<std::int64_t> microsPerByte {0};
    std::atomic<bool> hardware {false};

    std::mutex mutex;
    // Shared by the delivery thread, which waits for work or stopping, and waitUntilDelivered(),
    // which waits for idleness. Both kinds of waiter can be present, hence notify_all().
    std::condition_variable changed;
    std::deque<Pending> queue;
    // True from taking an event off the queue until its callbacks have returned. The queue can be
    // empty in that time although the event is not yet handled.
    bool delivering = false;
    bool stopping = false;
    // When the last event taken up has passed the wire. It starts at the clock's epoch, so it
    // doesn't hold up the first event.
    Clock::time_point wireFreeAt;
    std::thread thread;
};

// An unplugged output stays in the bus's list with present false, so what was sent to it can still
// be read and open ports still have a target.
struct VirtualMidiBus::Output
{
    Output(const juce::String& portName, const juce::String& portIdentifier)
        : name(portName), identifier(portIdentifier)
    {
    }

    const juce::String name, identifier;
    std::atomic<bool> present {true};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Bytes> sent;
    // Called with the mutex held. It must not call getSent(), clearSent() or anything else that
    // locks this same output, as the mutex is not recursive.
    OutputListener listener;
    bool failsToOpen = false;
    // How many OutputPort objects are alive on this output: the constructor adds one, the
    // destructor takes it away.
    int openCount = 0;
};

// The shared pointer keeps the Output alive for as long as the port is open. The lock is only
// referred to, so the bus must outlive its open ports.
class VirtualMidiBus::OutputPort : public MidiOutputPort
{
public:
    // Created under the callback lock, as JUCE's ALSA backend creates its ports.
    OutputPort(std::shared_ptr<Output> target, std::recursive_mutex& clientLock)
        : output(std::move(target)), callbackLock(clientLock)
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        ++output->openCount;
    }

    ~OutputPort() override
    {
        // JUCE's ALSA backend deletes a port under the client's callback lock, which the MIDI
        // input thread holds for as long as a callback runs.
        const std::lock_guard<std::recursive_mutex> clientLock(callbackLock);
        // Taken after the callback lock, the same order as in openOutput(). Taking them the other
        // way round in one place could deadlock.
        const std::lock_guard<std::mutex> lock(output->mutex);
        --output->openCount;
    }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        // The listener runs under the lock, so a waiter sees a message only once it is handled.
        const std::lock_guard<std::mutex> lock(output->mutex);
        const auto* data = message.getRawData();
        // Recorded whether or not the port is still present; only the listener is left out for an
        // unplugged one.
        output->sent.emplace_back(data, data + message.getRawDataSize());
        if (output->listener && output->present)
            output->listener(message);
        output->changed.notify_all();
    }

private:
    std::shared_ptr<Output> output;
    std::recursive_mutex& callbackLock;
};

namespace
{
/** By identifier, or else by the name of the one present port that has it; last, an unplugged port
    under that identifier, to read what was sent to it. */
template <typename Port>
std::shared_ptr<Port> findIn(const std::vector<std::shared_ptr<Port>>& ports, const juce::String& key)
{
    // An identifier wins over a name, and present ports have distinct identifiers, so the first
    // match is the only one.
    for (const auto& port : ports)
        if (port->present && port->identifier == key)
            return port;

    std::shared_ptr<Port> found;
    for (const auto& port : ports)
    {
        if (!port->present || port->name != key)
            continue;
        if (found != nullptr)
        {
            // An ambiguous name fails the test and finds nothing, rather than quietly picking one
            // of the ports.
            ADD_FAILURE() << "two ports are named \"" << key << "\": name one by its identifier";
            return nullptr;
        }
        found = port;
    }
    if (found != nullptr)
        return found;

    // Backwards, because identifiers are used again: if a port was added, removed, added and
    // removed under one identifier, the later one's record is found. Inputs are always present, so
    // for them the first loop has already covered this.
    for (auto port = ports.rbegin(); port != ports.rend(); ++port)
        if ((*port)->identifier == key)
            return *port;
    return nullptr;
}

template <typename Port> juce::Array<juce::MidiDeviceInfo> listIn(const std::vector<std::shared_ptr<Port>>& ports)
{
    juce::Array<juce::MidiDeviceInfo> listed;
    for (const auto& port : ports)
        if (port->present)
            listed.add({port->name, port->identifier});
    return listed;
}

juce::StringArray namesIn(const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::StringArray names;
    for (const auto& port : ports)
        names.add(port.name);
    return names;
}
} // namespace

VirtualMidiBus::VirtualMidiBus() : parser(std::make_unique<juce::MidiDataConcatenator>(2048)) {}

// removeInput() joins each delivery thread, which must happen before the members those threads use
// are destroyed. Going by identifier keeps inputs that share a name apart.
VirtualMidiBus::~VirtualMidiBus()
{
    for (const auto& input : getInputs())
        removeInput(input.identifier);
}

// Call with portsMutex held until the new port is in the list; otherwise two ports added at once
// could get the same identifier.
template <typename Port>
juce::String VirtualMidiBus::newIdentifier(const std::vector<std::shared_ptr<Port>>& ports, const char* kind)
{
    // As ALSA gives a new client the lowest free number, a port added after one was removed gets
    // its identifier again: a restarted program's ports come back under their old identifiers.
    for (int number = 1;; ++number)
    {
        // With numbers 1, 2 and 3 in use and 2 then removed, the next port gets 2 and the one
        // after it 4. Inputs and outputs are numbered apart, each under its own kind.
        const auto identifier = identifierPrefix + kind + juce::String(number);
        if (std::none_of(ports.begin(), ports.end(),
                         [&](const auto& port) { return port->present && port->identifier == identifier; }))
            return identifier;
    }
}

// Looks at the prefix only, so the identifier of a port that has gone passes too.
bool VirtualMidiBus::isIdentifier(const juce::String& port)
{
    return port.startsWith(identifierPrefix);
}

juce::String VirtualMidiBus::addInput(const juce::String& name)
{
    std::shared_ptr<Input> input;
    {
        const std::lock_guard<std::mutex> lock(portsMutex);
        input = std::make_shared<Input>(name, newIdentifier(inputs, "in:"));
        inputs.push_back(input);
    }
    // The raw pointer stays valid because removeInput() holds a shared pointer to the input until
    // the thread has been joined.
    input->thread = std::thread([this, raw = input.get()] { deliverLoop(*raw); });
    // Announced once the port is in the list and portsMutex is free, so a listener that reacts by
    // listing the ports finds it.
    announce(PortAnnouncement::Kind::started, input->identifier, input->name);
    return input->identifier;
}

// Makes a new Output even when an old identifier comes round again: it starts with nothing sent
// and no listener, and hides the unplugged one from lookups by that identifier.
juce::String VirtualMidiBus::addOutput(const juce::String& name)
{
    juce::String identifier;
    {
        const std::lock_guard<std::mutex> lock(portsMutex);
        outputs.push_back(std::make_shared<Output>(name, newIdentifier(outputs, "out:")));
        identifier = outputs.back()->identifier;
    }
    announce(PortAnnouncement::Kind::started, identifier, name);
    return identifier;
}

// A non-empty reason makes VirtualMidiPorts list no ports and refuse to listen for changes; an
// empty one ends that. The bus's own lists are not affected.
void VirtualMidiBus::setUnavailable(const juce::String& reason)
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    unavailable = reason;
}

juce::String VirtualMidiBus::getUnavailable() const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return unavailable;
}

// While off, announce() drops changes instead of keeping them for later. overflowAnnouncements()
// can still queue the difference.
void VirtualMidiBus::setAnnouncing(bool shouldAnnounce)
{
    announcing = shouldAnnounce;
}

int VirtualMidiBus::addAnnouncementListener(MidiPorts::AnnouncementListener listener)
{
    const std::lock_guard<std::mutex> lock(announcer->mutex);
    // Keys count up and are not handed out again, so an old key can't remove a later listener.
    const int key = announcer->nextKey++;
    announcer->listeners[key] = std::move(listener);
    return key;
}

// Doesn't wait for a delivery in progress: deliver() calls copies of the listeners, so one it has
// already copied may still be called once.
void VirtualMidiBus::removeAnnouncementListener(int key)
{
    const std::lock_guard<std::mutex> lock(announcer->mutex);
    announcer->listeners.erase(key);
}

// Drops every listener at once without telling the owners. They keep their keys and notice through
// hasAnnouncementListener().
void VirtualMidiBus::endAnnouncementListening()
{
    const std::lock_guard<std::mutex> lock(announcer->mutex);
    announcer->listeners.clear();
}

bool VirtualMidiBus::hasAnnouncementListener(int key) const
{
    const std::lock_guard<std::mutex> lock(announcer->mutex);
    return announcer->listeners.count(key) > 0;
}

// Lets a test move the wind-down time by hand; an empty function returns to the real clock. The
// function runs under portsMutex, so it must not call bus methods that take that lock.
void VirtualMidiBus::setInputThreadClock(std::function<std::int64_t()> nowMillis)
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    inputThreadClock = std::move(nowMillis);
}

bool VirtualMidiBus::isInputThreadRunning() const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    // The cast is needed because asking can change the state: a wind-down whose time is up becomes
    // stopped here.
    return const_cast<VirtualMidiBus*>(this)->inputThreadLocked() == InputThread::running;
}

std::int64_t VirtualMidiBus::inputThreadNowLocked() const
{
    if (inputThreadClock)
        return inputThreadClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// No timer ends the wind-down. The state moves from windingDown to stopped when somebody first
// asks after the end time, so read it through this method and not from the field.
VirtualMidiBus::InputThread VirtualMidiBus::inputThreadLocked()
{
    if (inputThread == InputThread::windingDown)
    {
        if (inputThreadNowLocked() >= inputThreadEndsAt)
            inputThread = InputThread::stopped;
    }
    return inputThread;
}

// Takes the number of enabled inputs before and after a change; portsMutex must be held. If the
// last input goes at 1000 ms and another is enabled before the wind-down is over, neither branch
// applies: the thread still stops, and that input hears nothing until the count has gone to 0 and
// back to 1.
void VirtualMidiBus::inputCountChangedLocked(int before, int after)
{
    // JUCE starts its thread on the first input and signals it on the last; a start while it is
    // still in its poll finds it running and does nothing, and then it ends all the same.
    const auto state = inputThreadLocked();
    if (before == 0 && after == 1 && state == InputThread::stopped)
        inputThread = InputThread::running;
    else if (before == 1 && after == 0 && state == InputThread::running)
    {
        inputThread = InputThread::windingDown;
        inputThreadEndsAt = inputThreadNowLocked() + inputThreadWindDownMillis;
    }
}

void VirtualMidiBus::announce(PortAnnouncement::Kind kind, const juce::String& identifier, const juce::String& name)
{
    if (!announcing)
        return;

    // As the sequencer's listener hands them on: queued in order, and one post takes all that are
    // waiting when the message thread gets to it, so a slow reader hears them in a batch.
    {
        const std::lock_guard<std::mutex> lock(announcer->mutex);
        announcer->waiting.push_back({{kind, identifier}, name});
    }
    post();
}

// Keeps at most one call to deliver() outstanding. The flag is set under the lock, so two threads
// announcing at once can't both post.
void VirtualMidiBus::post()
{
    {
        const std::lock_guard<std::mutex> lock(announcer->mutex);
        if (announcer->posted || announcer->waiting.empty())
            return;
        announcer->posted = true;
    }
    // The message thread may get to this after the bus has been destroyed. The weak pointer then
    // yields nothing and the call does nothing.
    juce::MessageManager::callAsync(
        [weak = std::weak_ptr<Announcer>(announcer)]
        {
            if (const auto shared = weak.lock())
                shared->deliver();
        });
}

// Acts out a lost queue: the waiting changes are thrown away and replaced by those that lead from
// what listeners were last told to the ports there are now.
void VirtualMidiBus::overflowAnnouncements()
{
    NamedPorts now;
    for (const auto& port : getInputs())
        now[port.identifier] = port.name;
    for (const auto& port : getOutputs())
        now[port.identifier] = port.name;

    {
        const std::lock_guard<std::mutex> lock(announcer->mutex);
        announcer->waiting.clear();
        // The name matters only for a started port: deliver() stores it in told and ignores it for
        // one that has exited.
        for (const auto& change : catchUp(announcer->told, now))
            announcer->waiting.push_back({change, now[change.identifier]});
    }
    post();
}

// Runs on the message thread and empties the queue one change at a time. Changes that a listener
// causes meanwhile go out in this same loop, since posted is still true and post() adds no second
// call.
void VirtualMidiBus::Announcer::deliver()
{
    for (;;)
    {
        Waiting next;
        std::vector<MidiPorts::AnnouncementListener> toTell;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (waiting.empty())
            {
                // Cleared under the same lock as the check for an empty queue. If the lock were
                // released in between, a change queued there would see posted still true and be
                // left waiting.
                posted = false;
                return;
            }
            next = waiting.front();
            waiting.pop_front();
            if (next.announcement.kind == PortAnnouncement::Kind::started)
                told[next.announcement.identifier] = next.name;
            else
                told.erase(next.announcement.identifier);
            // Copied afresh for each change, so a listener removed while handling one is not told
            // of the next.
            for (const auto& entry : listeners)
                toTell.push_back(entry.second);
        }
        // Called without the lock, so a listener may add or remove listeners, or ports, without
        // deadlock.
        for (const auto& listener : toTell)
            listener(next.announcement);
    }
}

// Messages still queued are dropped, while one already being delivered is finished first. Don't
// call this with the callback lock held or from the input's own callback: the join would wait for
// a thread that can't get on.
void VirtualMidiBus::removeInput(const juce::String& port)
{
    std::shared_ptr<Input> input;
    {
        const std::lock_guard<std::mutex> lock(portsMutex);
        input = findIn(inputs, port);
        // When nothing was found, input is null and matches no entry, so the list stays as it is.
        inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
    }
    if (input == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock(input->mutex);
        input->stopping = true;
        input->queue.clear();
    }
    // Wakes the delivery thread, even in the middle of a paced wait, and anyone in
    // waitUntilDelivered(), for whom a stopping input counts as idle.
    input->changed.notify_all();
    jassert(input->thread.get_id() != std::this_thread::get_id());
    input->thread.join();
    announce(PortAnnouncement::Kind::exited, input->identifier, input->name);
}

// Only marks the port as gone. A second removal finds it no longer present and announces nothing.
void VirtualMidiBus::removeOutput(const juce::String& port)
{
    if (const auto output = findOutput(port); output != nullptr && output->present)
    {
        output->present = false;
        announce(PortAnnouncement::Kind::exited, output->identifier, output->name);
    }
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBus::getInputs() const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return listIn(inputs);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBus::getOutputs() const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return listIn(outputs);
}

juce::StringArray VirtualMidiBus::getInputNames() const
{
    return namesIn(getInputs());
}

juce::StringArray VirtualMidiBus::getOutputNames() const
{
    return namesIn(getOutputs());
}

// The shared pointer keeps the port usable after the lock is released, even if another thread
// removes it from the bus meanwhile.
std::shared_ptr<VirtualMidiBus::Input> VirtualMidiBus::findInput(const juce::String& port) const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return findIn(inputs, port);
}

std::shared_ptr<VirtualMidiBus::Output> VirtualMidiBus::findOutput(const juce::String& port) const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return findIn(outputs, port);
}

juce::String VirtualMidiBus::inputIdentifierOf(const juce::String& port) const
{
    // An identifier of a port that is gone stays what it is: registrations under it may remain.
    const auto input = findInput(port);
    return input != nullptr ? input->identifier : port;
}

bool VirtualMidiBus::isInputEnabled(const juce::String& port) const
{
    // Resolved before locking, because inputIdentifierOf() takes portsMutex itself and the mutex
    // is not recursive.
    const auto identifier = inputIdentifierOf(port);
    const std::lock_guard<std::mutex> lock(portsMutex);
    return enabledInputs.contains(identifier);
}

void VirtualMidiBus::setInputEnabled(const juce::String& port, bool enabled)
{
    // Enabling opens a port of the client, connected to the input as it is now; disabling destroys
    // it. Both take the callback lock, as in JUCE's ALSA backend. As JUCE's device manager does, an
    // identifier stays enabled when its port goes away, and then hears nothing from a port that
    // comes back under it until it is disabled and enabled again.
    const auto identifier = inputIdentifierOf(port);
    const auto input = findInput(identifier);
    // Callback lock first, then portsMutex, the same order as in deliver(). Waiting for the
    // callback lock also means that once another thread has disabled an input, no callback from it
    // is still running.
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    const std::lock_guard<std::mutex> portsLock(portsMutex);
    const int before = enabledInputs.size();

    // Enabling an unknown port, or one already in the list, changes nothing, and the count below
    // then stays equal.
    if (enabled && !enabledInputs.contains(identifier) && input != nullptr)
    {
        input->enabled = true;
        enabledInputs.add(identifier);
    }
    else if (!enabled && enabledInputs.contains(identifier))
    {
        if (input != nullptr)
            input->enabled = false;
        enabledInputs.removeString(identifier);
    }
    inputCountChangedLocked(before, enabledInputs.size());
}

// Applies from the next event the delivery thread takes up; one already waiting keeps its due
// time.
void VirtualMidiBus::setInputPacing(const juce::String& port, std::chrono::microseconds perByte)
{
    if (const auto input = findInput(port))
        input->microsPerByte = perByte.count();
}

void VirtualMidiBus::send(const juce::String& inputPort, const juce::MidiMessage& message,
                          std::chrono::milliseconds delay)
{
    const auto* data = message.getRawData();
    send(inputPort, Bytes(data, data + message.getRawDataSize()), delay);
}

// Queues and returns at once. The queue is strictly first in, first out, so a message with a long
// delay also holds back those sent after it without one.
void VirtualMidiBus::send(const juce::String& inputPort, const Bytes& message, std::chrono::milliseconds delay)
{
    // A port that has gone delivers nothing, as with a real module whose port was removed.
    const auto input = findInput(inputPort);
    // The check for an empty message also keeps front() below valid.
    if (input == nullptr || message.empty())
        return;

    // The kernel's rawmidi bridge hands a SysEx on in pieces of what it has read so far.
    const std::size_t piece = input->hardware && message.front() == 0xf0 ? hardwarePieceBytes : message.size();
    {
        // Held for all the pieces, so a message sent from another thread can't get in between them
        // on this input.
        const std::lock_guard<std::mutex> lock(input->mutex);
        // If the piece size were 4, a SysEx of 10 bytes would be queued as 4, 4 and 2. For
        // anything else the piece is the whole message and the loop runs once.
        for (std::size_t start = 0; start < message.size(); start += piece)
            input->queue.push_back({Bytes(message.begin() + (std::ptrdiff_t)start,
                                          message.begin() + (std::ptrdiff_t)std::min(message.size(), start + piece)),
                                    Clock::now() + delay});
    }
    input->changed.notify_all();
}

void VirtualMidiBus::setInputHardware(const juce::String& port, bool hardware)
{
    if (const auto input = findInput(port))
        input->hardware = hardware;
}

// True once every input is idle, false at the timeout. Called from within an input callback it can
// only time out, because that input counts as delivering until the callback returns.
bool VirtualMidiBus::waitUntilDelivered(std::chrono::milliseconds timeout)
{
    // One deadline for all the rounds, so messages that keep causing others can't stretch the
    // wait.
    const auto deadline = Clock::now() + timeout;

    // A callback on one input may queue on another that was already found idle: go round
    // until one pass finds every input idle without waiting.
    for (bool waited = true; waited;)
    {
        waited = false;
        std::vector<std::shared_ptr<Input>> snapshot;
        {
            const std::lock_guard<std::mutex> lock(portsMutex);
            // Copied so that portsMutex is free during the wait: deliver() needs it, and holding
            // it would keep the inputs from ever becoming idle.
            snapshot = inputs;
        }

        for (const auto& input : snapshot)
        {
            std::unique_lock<std::mutex> lock(input->mutex);
            const auto idle = [&] { return input->stopping || (input->queue.empty() && !input->delivering); };
            if (idle())
                continue;
            waited = true;
            if (!input->changed.wait_until(lock, deadline, idle))
                return false;
        }
    }
    return true;
}

// The body of each input's thread. It holds the input's mutex except while waiting and while
// callbacks run.
void VirtualMidiBus::deliverLoop(Input& input)
{
    std::unique_lock<std::mutex> lock(input.mutex);

    for (;;)
    {
        input.changed.wait(lock, [&] { return input.stopping || !input.queue.empty(); });
        if (input.stopping)
            return;

        // The wire carries one message after the other, each taking its bytes' time.
        auto& next = input.queue.front();
        // At 320 microseconds a byte, a message of 3 bytes takes 960. Two of them sent together at
        // time 0 without delay are due at 960 and 1920; one with a delay of 5000 on a free wire is
        // due at 5960.
        const auto wireTime = std::chrono::microseconds(input.microsPerByte * (std::int64_t)next.bytes.size());
        const auto due = std::max(next.notBefore, input.wireFreeAt) + wireTime;
        input.wireFreeAt = due;

        // Waits out the wire time but returns at once when the input is removed.
        if (input.changed.wait_until(lock, due, [&] { return input.stopping; }))
            return;

        const auto bytes = std::move(input.queue.front().bytes);
        input.queue.pop_front();
        // Set before unlocking, so waitUntilDelivered() never sees the empty queue while the event
        // is still unhandled.
        input.delivering = true;
        // Callbacks run without this mutex, so they may send to the same input again.
        lock.unlock();

        deliver(input, bytes);

        lock.lock();
        input.delivering = false;
        input.changed.notify_all();
    }
}

/** What JUCE's parser completes goes to the callbacks of the input whose event completed it. */
struct VirtualMidiBus::Dispatch
{
    void handleIncomingMidiMessage(Input* input, const juce::MidiMessage& message)
    {
        // Told once for each complete message, before the callbacks and even when no callback is
        // registered.
        if (bus.deliveryObserver)
            bus.deliveryObserver(input->name, message);

        // By index: a callback may unregister itself (or another) while we are here.
        for (std::size_t i = 0; i < bus.registrations.size(); ++i)
        {
            // Copied, because the callback may add or remove registrations and so move or destroy
            // the entry. An empty identifier stands for all inputs.
            const auto registration = bus.registrations[i];
            if (registration.identifier.isEmpty() || registration.identifier == input->identifier)
                registration.callback->handleIncomingMidiMessage(nullptr, message);
        }
    }

    // Called by the parser while a SysEx is still incomplete, as after the first piece from a
    // hardware input. The delivery observer is not told of these.
    void handlePartialSysexMessage(Input* input, const juce::uint8* data, int size, double time)
    {
        for (std::size_t i = 0; i < bus.registrations.size(); ++i)
        {
            const auto registration = bus.registrations[i];
            if (registration.identifier.isEmpty() || registration.identifier == input->identifier)
                registration.callback->handlePartialSysexMessage(nullptr, data, size, time);
        }
    }

    VirtualMidiBus& bus;
};

void VirtualMidiBus::deliver(Input& input, const Bytes& bytes)
{
    // Callbacks of all inputs run one at a time under this lock. It is recursive, so a callback
    // may register, unregister or open an output on its own thread.
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);

    // Bytes dropped here don't reach the parser and are not kept for when the input is enabled
    // again.
    if (!input.enabled || input.failed)
        return;
    {
        // Released before the callbacks run, since they may call bus methods that take portsMutex.
        const std::lock_guard<std::mutex> portsLock(portsMutex);
        if (inputThreadLocked() != InputThread::running)
            return;
    }

    try
    {
        // One parser for every enabled input, as JUCE's input thread has: a status byte from any
        // of them between two pieces of a SysEx throws the pending SysEx away.
        Dispatch dispatch {*this};
        // The millisecond counter times 0.001 gives the time stamp in seconds.
        parser->pushMidiData(bytes.data(), (int)bytes.size(), juce::Time::getMillisecondCounterHiRes() * 0.001, &input,
                             dispatch);
    }
    catch (...)
    {
        // An exception leaving the thread's function would end the whole program; here it fails
        // the test and silences this one port.
        input.failed = true;
        ADD_FAILURE() << "An exception escaped the MIDI callback on \"" << input.name
                      << "\"; that port delivers nothing more";
    }
}

void VirtualMidiBus::setDeliveryObserver(DeliveryObserver observer)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    deliveryObserver = std::move(observer);
}

// An empty port registers for every input and skips the check for an enabled one.
void VirtualMidiBus::addInputCallback(const juce::String& port, juce::MidiInputCallback* callback, const void* owner)
{
    // Like JUCE's device manager: an input that is not enabled takes no callback.
    if (callback == nullptr || (port.isNotEmpty() && !isInputEnabled(port)))
        return;

    const auto identifier = inputIdentifierOf(port);
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    // The same callback on the same input is kept once, with its first owner. Registered for one
    // input and also for all, it is two entries and hears that input twice.
    for (const auto& registration : registrations)
        if (registration.identifier == identifier && registration.callback == callback)
            return;
    registrations.push_back({identifier, callback, owner});
}

void VirtualMidiBus::removeInputCallback(const juce::String& port, juce::MidiInputCallback* callback)
{
    const auto identifier = inputIdentifierOf(port);
    // Waits for a running callback to finish, so after a removal from another thread the callback
    // is no longer called for this registration and its object may be destroyed.
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& registration) {
                                           return registration.identifier == identifier &&
                                                  registration.callback == callback;
                                       }),
                        registrations.end());
}

// The owner is the VirtualMidiPorts that registered the callbacks; those of others on the same bus
// stay.
void VirtualMidiBus::removeCallbacksOf(const void* owner)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& registration) { return registration.owner == owner; }),
                        registrations.end());
}

int VirtualMidiBus::countRegistrations(juce::MidiInputCallback* callback)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    return (int)std::count_if(registrations.begin(), registrations.end(),
                              [&](const Registration& registration) { return registration.callback == callback; });
}

// Affects later openOutput() calls only; ports already open stay open.
void VirtualMidiBus::setOutputFailsToOpen(const juce::String& port, bool fails)
{
    if (const auto output = findOutput(port))
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        output->failsToOpen = fails;
    }
}

void VirtualMidiBus::setOutputListener(const juce::String& port, OutputListener listener)
{
    const auto output = findOutput(port);
    // Clearing the listener of a port that isn't there is allowed; setting one would leave the
    // test waiting for messages that can't come, so it fails.
    if (output == nullptr && listener != nullptr)
        ADD_FAILURE() << "No output port \"" << port << "\" to listen on; add it first";
    if (output != nullptr)
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        output->listener = std::move(listener);
    }
}

std::unique_ptr<MidiOutputPort> VirtualMidiBus::openOutput(const juce::String& port)
{
    const auto output = findOutput(port);
    // The lookup can also return an unplugged port, kept for reading what it was sent; that one
    // must not open.
    if (output == nullptr || !output->present)
        return nullptr;

    const std::lock_guard<std::recursive_mutex> clientLock(callbackLock);
    {
        // The inner scope frees the output's mutex before the OutputPort is made, whose
        // constructor locks it again.
        const std::lock_guard<std::mutex> lock(output->mutex);
        if (output->failsToOpen)
            return nullptr;
    }
    return std::make_unique<OutputPort>(output, callbackLock);
}

int VirtualMidiBus::getOpenCount(const juce::String& port) const
{
    const auto output = findOutput(port);
    if (output == nullptr)
        return 0;
    const std::lock_guard<std::mutex> lock(output->mutex);
    return output->openCount;
}

std::vector<VirtualMidiBus::Bytes> VirtualMidiBus::getSent(const juce::String& port) const
{
    const auto output = findOutput(port);
    if (output == nullptr)
        return {};
    const std::lock_guard<std::mutex> lock(output->mutex);
    return output->sent;
}

// Counts everything since the last clearSent(), not just what arrives during the wait, so it
// returns at once if enough is there. The listener has run by then for each message counted.
bool VirtualMidiBus::waitForSent(const juce::String& port, std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto output = findOutput(port);
    if (output == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(output->mutex);
    return output->changed.wait_for(lock, timeout, [&] { return output->sent.size() >= count; });
}

void VirtualMidiBus::clearSent(const juce::String& port)
{
    if (const auto output = findOutput(port))
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        output->sent.clear();
    }
}

//==============================================================================
VirtualMidiPorts::VirtualMidiPorts(VirtualMidiBus& midiBus) : bus(midiBus) {}

// Takes back only what this object set up: its listener, its callbacks and the inputs it switched
// on itself. Inputs enabled by others on the bus stay enabled.
VirtualMidiPorts::~VirtualMidiPorts()
{
    bus.removeAnnouncementListener(announcementKey);
    bus.removeCallbacksOf(this);
    for (const auto& identifier : inputsEnabledHere)
        bus.setInputEnabled(identifier, false);
}

bool VirtualMidiPorts::lists(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier)
{
    return std::any_of(ports.begin(), ports.end(),
                       [&](const juce::MidiDeviceInfo& port) { return port.identifier == identifier; });
}

bool VirtualMidiPorts::listenForPortChanges(AnnouncementListener listener)
{
    // A new listener replaces the old one. The key is set to 0 before the checks, so a refused
    // call leaves this object not listening.
    bus.removeAnnouncementListener(announcementKey);
    announcementKey = 0;
    // Without a sequencer there is nothing to listen on.
    if (!bus.isAnnouncing() || bus.getUnavailable().isNotEmpty())
        return false;
    announcementKey = bus.addAnnouncementListener(std::move(listener));
    return true;
}

bool VirtualMidiPorts::isListeningForPortChanges()
{
    // Also false after the bus has dropped its listeners, although the key here is still set.
    return announcementKey != 0 && bus.hasAnnouncementListener(announcementKey);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::getInputs()
{
    bus.countListing();
    if (bus.getUnavailable().isNotEmpty())
        return {};
    const auto inputs = bus.getInputs();
    // Skipped when MIDI is unavailable: the empty list returned then doesn't mean that the ports
    // have gone, and the enabled inputs are kept.
    forgetInputsGone(inputs);
    return inputs;
}

void VirtualMidiPorts::forgetInputsGone(const juce::Array<juce::MidiDeviceInfo>& inputs)
{
    // Backwards, so removing an entry doesn't shift those still to be looked at.
    for (int i = inputsEnabledHere.size(); --i >= 0;)
    {
        if (!lists(inputs, inputsEnabledHere[i]))
        {
            // Takes the identifier off the bus's enabled list, so a port that comes back under it
            // can be enabled afresh.
            bus.setInputEnabled(inputsEnabledHere[i], false);
            inputsEnabledHere.remove(i);
        }
    }
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::getOutputs()
{
    bus.countListing();
    if (bus.getUnavailable().isNotEmpty())
        return {};
    return bus.getOutputs();
}

// The editor goes by identifier only: the bus's lookup by name is for tests.
bool VirtualMidiPorts::isInputEnabled(const juce::String& identifier)
{
    return VirtualMidiBus::isIdentifier(identifier) && bus.isInputEnabled(identifier);
}

void VirtualMidiPorts::setInputEnabled(const juce::String& identifier, bool enabled)
{
    if (!VirtualMidiBus::isIdentifier(identifier))
        return;

    // An input counts as enabled here only if this call turned it from off to on. One that was
    // already on belongs to somebody else and must survive the destructor; an unknown port stays
    // off and is not noted.
    const bool wasEnabled = bus.isInputEnabled(identifier);
    bus.setInputEnabled(identifier, enabled);

    if (enabled && !wasEnabled && bus.isInputEnabled(identifier))
        inputsEnabledHere.addIfNotAlreadyThere(identifier);
    else if (!enabled)
        inputsEnabledHere.removeString(identifier);
}

void VirtualMidiPorts::addInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // Passes this object as the owner, by which the destructor finds the callbacks again.
    if (isInputEnabled(identifier))
        bus.addInputCallback(identifier, callback, this);
}

void VirtualMidiPorts::removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // Also for a port that is gone: its registration stays until it is taken back.
    if (identifier.isNotEmpty())
        bus.removeInputCallback(identifier, callback);
}

std::unique_ptr<MidiOutputPort> VirtualMidiPorts::openOutput(const juce::String& identifier)
{
    // The bus would also accept a port's name; checking the listed identifiers first rules that
    // out.
    if (!lists(bus.getOutputs(), identifier))
        return nullptr;
    return bus.openOutput(identifier);
}
