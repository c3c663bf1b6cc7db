// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleConnection.h"

#include "EditorProtocol.h"

#include <algorithm>
#include <utility>

namespace pentrix::midi
{
namespace
{
// The periodic tick runs on the private juce::Timer and ends with it. One-shot delays run outside
// that timer, so they check a shared flag instead.
class SystemClock : public ConnectionClock, private juce::Timer
{
public:
    ~SystemClock() override { stopTimer(); }

    juce::uint32 now() override { return juce::Time::getMillisecondCounter(); }

    // Each call replaces the earlier function and interval. An interval of 0 or an empty function
    // stops the ticking, which is how ModuleConnection's destructor uses it.
    void callEvery(int intervalMillis, std::function<void()> tickToUse) override
    {
        tick = std::move(tickToUse);
        if (intervalMillis > 0 && tick)
            startTimer(intervalMillis);
        else
            stopTimer();
    }

    void callAfter(int delayMillis, std::function<void()> then) override
    {
        // Stopping the timer does not cancel a delayed call, so the lambda holds a weak pointer to
        // a flag that dies with the clock: a call that comes due later finds it expired and does
        // nothing.
        juce::Timer::callAfterDelay(delayMillis,
                                    [alive = std::weak_ptr<bool>(alive), then = std::move(then)]
                                    {
                                        if (alive.lock() != nullptr)
                                            then();
                                    });
    }

private:
    void timerCallback() override
    {
        if (tick)
            tick();
    }

    std::function<void()> tick;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Returns -1 when the identifier is not listed, which callers treat as no port.
int indexOfIdentifier(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference(i).identifier == identifier)
            return i;
    return -1;
}

PortFollower::Port toPort(const juce::MidiDeviceInfo& info)
{
    return {info.name.toStdString(), info.identifier.toStdString()};
}

juce::MidiDeviceInfo toInfo(const PortFollower::Port& port)
{
    return {juce::String(port.name), juce::String(port.identifier)};
}

PortFollower::Ports toPorts(const juce::Array<juce::MidiDeviceInfo>& infos)
{
    PortFollower::Ports ports;
    for (const auto& info : infos)
        ports.push_back(toPort(info));
    return ports;
}
} // namespace

std::unique_ptr<ConnectionClock> makeSystemClock()
{
    return std::make_unique<SystemClock>();
}

//==============================================================================
ModuleConnection::ModuleConnection(MidiPorts& portsToUse, Listener& listenerToUse,
                                   std::unique_ptr<ConnectionClock> clockToUse, Start when)
    : ports(portsToUse), listener(listenerToUse),
      clock(clockToUse != nullptr ? std::move(clockToUse) : makeSystemClock()),
      inbox([this](const MidiInbox::Update& update) { listener.dumpArrived(update); })
{
    // The state before the start counts as already reported, so the listener first hears of a
    // state when start() finds a different one. Without Start::now the constructor does not call
    // the listener.
    reported = state();
    if (when == Start::now)
        start();
}

// Runs once; later calls return at once. The followers are seeded from the same lists that are
// shown, so the first rescan judges changes against what the user sees.
void ModuleConnection::start()
{
    if (started)
        return;
    started = true;

    inputs.listed = inputSwitch.lookAtInputs();
    outputs.listed = ports.getOutputs();
    inputs.follower = PortFollower(toPorts(inputs.listed));
    outputs.follower = PortFollower(toPorts(outputs.listed));
    unavailable = ports.unavailableReason();

    startListening();
    pace();
    for (const auto direction : {Direction::input, Direction::output})
        listener.portsChanged(direction);
    reportState();
}

ModuleConnection::~ModuleConnection()
{
    // Goes first, so that an announcement arriving from here on finds the flag expired and does
    // not call into a connection being torn down. Then the ticks stop, and the input closes last.
    alive.reset();
    clock->callEvery(0, {});
    // Waits for a running callback; after it nothing reaches the members released below.
    inputSwitch.close();
}

// The time of the try is noted whether or not it succeeds, because listenAgainIfDue() counts its
// pause from there.
void ModuleConnection::startListening()
{
    lastListenTry = clock->now();
    announced = ports.listenForPortChanges(
        [alive = std::weak_ptr<bool>(alive), this](const PortAnnouncement& announcement)
        {
            if (alive.lock() != nullptr)
                portAnnounced(announcement);
        });
}

// Acts once for each gap: clearing `announced` makes later looks return early until listening has
// been started again. `listeningGap` stays set until then, so that listenAgainIfDue() knows there
// are ports to reopen.
void ModuleConnection::noticeListeningGap()
{
    if (!announced || ports.isListeningForPortChanges())
        return;
    // What was announced before the gap says nothing about the ports after it.
    announced = false;
    listeningGap = true;
    for (const auto direction : {Direction::input, Direction::output})
    {
        side(direction).follower.listeningGap();
        side(direction).takenSinceGap = false;
    }
}

// The elapsed time is an unsigned difference, so it stays right when the millisecond counter
// wraps: a last try at 4294967290 and a present time of 10 give 16 ms.
void ModuleConnection::listenAgainIfDue(bool serviceAppeared)
{
    // At once when the MIDI service appears, else at a slow pace: a listener that failed would
    // likely fail again at once.
    if (announced || unavailable.isNotEmpty() ||
        (!serviceAppeared && clock->now() - lastListenTry < (juce::uint32)relistenMillis))
        return;

    startListening();
    if (!announced || !listeningGap)
        return;

    // A chosen port may have exited and started again unheard: it is opened afresh.
    listeningGap = false;
    bool retaken = false;
    for (const auto direction : {Direction::input, Direction::output})
    {
        // One taken back since the gap began was opened afresh then, and probed.
        auto& s = side(direction);
        // Only a port that is open and still listed is reopened here. One that is disconnected is
        // left to follow(), which takes it when it returns.
        if (s.follower.state() == PortState::open && !s.takenSinceGap &&
            s.follower.isListed(s.follower.port().identifier))
        {
            take(direction, toInfo(s.follower.port()), s.shownAs);
            listener.portsChanged(direction);
            retaken = true;
        }
    }
    // Asked once after both directions, so that two reopened ports lead to one Probe.
    if (retaken)
        restartHandshake();
}

// Every change of the output port goes through here, closing it included, so that the handshake is
// told of each one.
void ModuleConnection::swapOutput(std::unique_ptr<MidiOutputPort> port)
{
    output.reset(std::move(port), [this] { handshake.outputChanged(); });
}

// Called whenever `unavailable` changes. The clock is set again only when the interval differs,
// since a restart on every call would put off the next tick.
void ModuleConnection::pace()
{
    const int wanted = unavailable.isEmpty() ? rescanMillis : unavailableRescanMillis;
    if (wanted != interval)
    {
        interval = wanted;
        clock->callEvery(interval, [this] { rescan(); });
    }
}

//==============================================================================
const juce::Array<juce::MidiDeviceInfo>& ModuleConnection::listed(Direction direction) const
{
    return side(direction).listed;
}

// The names stand in the order of `listed`, so an index into one fits the other. Ports with the
// same name are told apart by number: two called "Synth" become "Synth" and "Synth (2)".
juce::StringArray ModuleConnection::listedNames(Direction direction) const
{
    juce::StringArray names;
    for (const auto& port : listed(direction))
        names.add(port.name);
    names.appendNumbersToDuplicates(false, false);
    return names;
}

// The index stays -1 unless the chosen port is open and in the shown list. An open port can be
// missing from that list while a refill is held back; the text then falls back to the name it was
// chosen under.
ModuleConnection::Choice ModuleConnection::choice(Direction direction) const
{
    const auto& s = side(direction);
    Choice shown {toInfo(s.follower.port()), s.shownAs, s.follower.state(), -1, {}};
    switch (shown.state)
    {
        case PortState::open:
            shown.index = indexOfIdentifier(listed(direction), shown.port.identifier);
            shown.text = shown.index >= 0 ? listedNames(direction)[shown.index] : shown.shownAs;
            break;
        case PortState::cannotOpen:
            shown.text = shown.shownAs + " (cannot be opened)";
            break;
        case PortState::disconnected:
            shown.text = shown.shownAs + " (disconnected)";
            break;
        case PortState::none:
            break;
    }
    return shown;
}

// While the list is held, follow() only notes that a refill is due. Letting go rescans at once
// instead of leaving the old list up until the next tick.
void ModuleConnection::holdList(Direction direction, bool held)
{
    auto& s = side(direction);
    s.held = held;
    if (!held && s.refillDue)
        rescan();
}

//==============================================================================
void ModuleConnection::choose(Direction direction, int index)
{
    // An index outside the list, such as -1, chooses no port.
    const auto& shown = listed(direction);
    if (juce::isPositiveAndBelow(index, shown.size()))
        chooseByIdentifier(direction, shown.getReference(index).identifier);
    else
        chooseByIdentifier(direction, {});
}

// An identifier that is empty or not listed closes the port and chooses none. A listed one is
// opened directly if the follower still counts the entry as current, and goes through takeStale()
// if not.
void ModuleConnection::chooseByIdentifier(Direction direction, const juce::String& identifier)
{
    const int index = identifier.isEmpty() ? -1 : indexOfIdentifier(listed(direction), identifier);
    auto& s = side(direction);
    // A choice of input, even of none, ends the wait for the first input to appear.
    if (direction == Direction::input)
        firstInputWanted = false;

    if (index < 0)
    {
        if (direction == Direction::input)
            inputSwitch.close();
        else
            swapOutput(nullptr);
        s.follower.chooseNone();
        s.shownAs = {};
    }
    else if (const auto& entry = listed(direction).getReference(index); s.follower.isCurrent(toPort(entry)))
        take(direction, entry, listedNames(direction)[index]);
    else
        takeStale(direction, entry, listedNames(direction)[index]);

    listener.portsChanged(direction);
    restartHandshake();
}

void ModuleConnection::takeStale(Direction direction, const juce::MidiDeviceInfo& entry, const juce::String& shownAs)
{
    // Picked from a list shown before its port went: its identifier may be a stranger's now, so it
    // is followed as lost since that list, and taken back if it already returned.
    auto& s = side(direction);
    if (direction == Direction::input)
        inputSwitch.close();
    else
        swapOutput(nullptr);
    output.withLock([this](MidiOutputPort*) { handshake.forget(); });

    std::vector<std::string> shown;
    for (const auto& port : s.listed)
        shown.push_back(port.identifier.toStdString());
    // Set here because take() may not run: the port can stay away, and choice() and state() then
    // need its name for their texts.
    s.shownAs = shownAs;
    if (const auto change = s.follower.chooseGone(toPort(entry), std::move(shown)); change.back)
        take(direction, toInfo(*change.back), shownAs);
}

// An input that is already enabled goes before the first one listed. With an empty list, index 0
// is out of range and choose() ends up choosing none.
void ModuleConnection::chooseFirstEnabledInput()
{
    for (int i = 0; i < inputs.listed.size(); ++i)
        if (ports.isInputEnabled(inputs.listed.getReference(i).identifier))
            return choose(Direction::input, i);
    choose(Direction::input, 0);
    // No input yet (the MIDI service may start later): the first one listed is taken then.
    firstInputWanted = inputs.follower.state() == PortState::none;
}

// Opens the port and records the result, but neither tells the listener nor restarts the
// handshake. That is left to the callers, which may take both ports before they send one Probe.
void ModuleConnection::take(Direction direction, const juce::MidiDeviceInfo& port, const juce::String& shownAs)
{
    auto& s = side(direction);
    s.shownAs = shownAs;
    s.follower.choose(toPort(port));
    s.takenSinceGap = true;

    if (direction == Direction::output)
    {
        // The old port is closed before the next is opened, as both can have the same identifier
        // when a port is opened afresh. Between the two swaps send() finds no port and returns
        // notSent.
        swapOutput(nullptr);
        auto opened = ports.openOutput(port.identifier);
        const bool ok = opened != nullptr;
        swapOutput(std::move(opened));
        s.follower.opened(ok);
        return;
    }

    // A deferred open is told to inputOpenedLate.
    if (inputSwitch.open(port.identifier) == InputSwitch::Result::failed)
        s.follower.opened(false);
}

// restartHandshake() sent no Probe while the open was deferred, so the handshake is started again
// here, once the result is known.
void ModuleConnection::inputOpenedLate(InputSwitch::Result result)
{
    if (result == InputSwitch::Result::failed)
        inputs.follower.opened(false);
    listener.portsChanged(Direction::input);
    restartHandshake();
}

//==============================================================================
void ModuleConnection::rescan()
{
    // Comes before the lists are read, so that the followers already know of the gap when they
    // judge them.
    noticeListeningGap();
    const auto reason = ports.unavailableReason();
    const bool inputBack = follow(Direction::input, inputSwitch.lookAtInputs());
    const bool outputBack = follow(Direction::output, ports.getOutputs());

    // One Probe, as for a port the user chose, also when both ports came back together.
    if (inputBack || outputBack)
        restartHandshake();
    // Needs follow() to have filled the shown list first. While that list is still empty, the wait
    // goes on to the next look.
    if (firstInputWanted && !inputs.listed.isEmpty())
        chooseFirstEnabledInput();

    // Worked out before `unavailable` is overwritten below, since it compares the old reason with
    // the new. listenAgainIfDue() in turn relies on the new value being in place.
    const bool serviceAppeared = reason.isEmpty() && unavailable.isNotEmpty();
    if (reason != unavailable)
    {
        unavailable = reason;
        pace();
    }
    listenAgainIfDue(serviceAppeared);
    reportState();
}

// A lost port is released at once, without waiting for the lists to be read. The announcement
// carries an identifier but no direction, so both sides are asked.
void ModuleConnection::portAnnounced(const PortAnnouncement& announcement)
{
    for (const auto direction : {Direction::input, Direction::output})
        release(direction, side(direction)
                               .follower
                               .announced(announcement.kind == PortAnnouncement::Kind::started,
                                          announcement.identifier.toStdString())
                               .lostFrom);

    // Looked at once the ports that start or exit together have all been announced.
    announcedRescan.triggerAsyncUpdate();
}

// Returns true when the chosen port came back and was taken again, which tells rescan() to probe.
// The release comes before the take, so a port that was lost and returned between two looks is
// closed and then opened anew.
bool ModuleConnection::follow(Direction direction, const juce::Array<juce::MidiDeviceInfo>& now)
{
    auto& s = side(direction);

    // Copied before look(), to notice afterwards that the port has a new name.
    const auto nameBefore = s.follower.port().name;
    const auto change = s.follower.look(toPorts(now));
    release(direction, change.lostFrom);
    if (change.back)
        take(direction, toInfo(*change.back), s.shownAs);

    if (now != s.listed || s.refillDue)
    {
        // Not under an open pop-up or a pending choice: its items must keep meaning the ports
        // they showed.
        if (s.held || listener.isChoosing(direction))
            s.refillDue = true;
        else
        {
            s.refillDue = false;
            // A refill that was put off takes the list of this look, not the one that first
            // differed.
            s.listed = now;
        }
    }
    // A chosen port renamed under its identifier stays chosen; the reasons say its new name.
    if (const auto index = indexOfIdentifier(s.listed, juce::String(s.follower.port().identifier));
        s.follower.port().name != nameBefore && s.follower.state() == PortState::open && index >= 0)
        s.shownAs = listedNames(direction)[index];
    // Told at every look, even when the list is the same, because the chosen port's state may have
    // changed without it.
    listener.portsChanged(direction);
    return change.back.has_value();
}

// `lostFrom` is the state the port was in before it was lost; none means that nothing was lost and
// nothing is closed.
void ModuleConnection::release(Direction direction, PortState lostFrom)
{
    if (lostFrom == PortState::none)
        return;

    if (direction == Direction::input)
    {
        // Left enabled until a successor is: see InputSwitch.
        if (lostFrom == PortState::open)
            inputSwitch.lose(juce::String(inputs.follower.port().identifier));
        else
            inputSwitch.close();
    }
    else
        swapOutput(nullptr);

    // Done for a lost input as well as a lost output: an earlier answer came over a pair of ports
    // that no longer stands.
    output.withLock([this](MidiOutputPort*) { handshake.forget(); });
}

//==============================================================================
void ModuleConnection::restartHandshake()
{
    // While the input waits to be subscribed, or the chosen one is away (a module whose output came
    // back before its input), the answer could not be heard: the Probe follows the input.
    const bool deaf = inputSwitch.isDeferred() || inputs.follower.state() == PortState::disconnected;
    // When deaf, the open output is passed as nullptr, so the handshake restarts without a Probe
    // being sent. The Probe follows from inputOpenedLate() or from the rescan that finds the input
    // back.
    output.withLock([this, deaf](MidiOutputPort* port) { probeLocked(deaf ? nullptr : port); });
    reportState();
}

// The caller must hold the output's lock. It is called from the message thread by
// restartHandshake() and from the MIDI input thread by recognise(), and the lock keeps the sending
// and the handshake's record of it together.
void ModuleConnection::probeLocked(MidiOutputPort* port)
{
    if (port == nullptr)
        return handshake.restarted();

    const auto probe = protocol::SysexCodec::probe();
    port->sendMessageNow(juce::MidiMessage(probe.data(), (int)probe.size()));
    handshake.probed(clock->now());
}

// The message is sent and the handshake read under one lock, so the result speaks of the port that
// was written to, even if the input thread is handling a reply at that moment.
ModuleConnection::Sent ModuleConnection::send(const protocol::SysexCodec::Bytes& message)
{
    return output.withLock(
        [&](MidiOutputPort* port)
        {
            if (port == nullptr)
                return Sent::notSent;
            port->sendMessageNow(juce::MidiMessage(message.data(), (int)message.size()));
            return handshake.answeredOnOutput() ? Sent::sentToAnsweringModule : Sent::sent;
        });
}

// The first reason that applies wins: an answer from the module, then a missing MIDI service, then
// the chosen ports, and last the wait for a reply. An output's failure is named before an input's.
ModuleConnection::State ModuleConnection::state() const
{
    if (handshake.isActive())
        return {true, output.isOpen() ? "The module answered on the chosen ports."
                                      : "The module answered, but no MIDI output port is open."};
    if (unavailable.isNotEmpty())
        return {false, unavailable};

    // Gives an empty text unless the port cannot be opened or is disconnected. For a lost output
    // shown as "Synth" it reads: The MIDI output port "Synth" is disconnected.
    const auto failure = [this](Direction direction, const char* which) -> juce::String
    {
        const auto& s = side(direction);
        const auto port = "The MIDI " + juce::String(which) + " port \"" + s.shownAs + "\" ";
        if (s.follower.state() == PortState::cannotOpen)
            return port + "cannot be opened.";
        if (s.follower.state() == PortState::disconnected)
            return port + "is disconnected.";
        return {};
    };

    // Only the output has a text for no choice. Without a chosen input, the waiting and no-answer
    // texts below apply.
    if (outputs.follower.state() == PortState::none)
        return {false, "No MIDI output port is chosen."};
    for (const auto& text : {failure(Direction::output, "output"), failure(Direction::input, "input")})
        if (text.isNotEmpty())
            return {false, text};

    // A deferred input counts as waiting although no Probe is out yet.
    if (inputSwitch.isDeferred() || handshake.isWaiting(clock->now()))
        return {false, "Waiting for the module to answer."};
    return {false, "No answer from the module within 2 seconds."};
}

// Tells the listener of differences only. The end of the wait for an answer has no event of its
// own: it shows when a later rescan calls this and state() reads the clock again. `reported` is
// set before the call, so a listener that leads back here does not hear the same state twice.
void ModuleConnection::reportState()
{
    if (const auto now = state(); now != reported)
    {
        reported = now;
        listener.connectionStateChanged(now);
    }
}

//==============================================================================
void ModuleConnection::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // An exception would end JUCE's MIDI input for good; a lost message is the lesser harm.
    try
    {
        recognise(message);
    }
    catch (...)
    {
        jassertfalse;
    }
}

// Runs on the MIDI input thread. Replies go out directly from here under the output's lock, while
// whatever concerns the listener is handed to the message thread.
void ModuleConnection::recognise(const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = static_cast<std::size_t>(message.getRawDataSize());
    const auto response = protocol::EditorProtocol::respond(data, size);
    const auto sendOn = [](MidiOutputPort* port, const protocol::SysexCodec::Bytes& bytes)
    {
        if (port != nullptr)
            port->sendMessageNow(juce::MidiMessage(bytes.data(), (int)bytes.size()));
    };

    if (response.connects)
    {
        output.withLock(
            [&](MidiOutputPort* port)
            {
                // The handshake judges the reply under the same lock that guards the port, so the
                // output cannot be swapped between the verdict and the replies sent below.
                if (handshake.replyArrived(clock->now(), port != nullptr) == protocol::Handshake::Verdict::probeAgain)
                {
                    // The answer to a Probe sent to a port left behind; the open one may have
                    // answered first, so it is asked again.
                    probeLocked(port);
                    return;
                }

                for (std::size_t i = 0; i < response.replies.size(); ++i)
                {
                    // The connection is made partway through the replies, which go out in order:
                    // with three replies and repliesBeforeConnecting at 1, the first is sent, then
                    // connect() runs, then the other two are sent.
                    if (i == response.repliesBeforeConnecting)
                        handshake.connect();
                    sendOn(port, response.replies[i]);
                }
            });
        // The listener is not called from this thread; the refresh is triggered instead, and only
        // after the lock is released.
        stateRefresh.triggerAsyncUpdate();
    }
    else
        output.withLock(
            [&](MidiOutputPort* port)
            {
                for (const auto& reply : response.replies)
                    sendOn(port, reply);
            });

    // Posted after the output's lock is released, so the two locks are not nested here. A message
    // that yields no values needs no test, since post() drops such an update.
    inbox.post(protocol::EditorProtocol::decodeDump(data, response.kind));
}
} // namespace pentrix::midi
