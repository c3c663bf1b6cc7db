// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleConnection.h"

#include "EditorProtocol.h"

#include <algorithm>
#include <utility>

namespace
{
class SystemClock : public ConnectionClock, private juce::Timer
{
public:
    ~SystemClock() override { stopTimer(); }

    juce::uint32 now() override { return juce::Time::getMillisecondCounter(); }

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

int indexOfIdentifier(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference(i).identifier == identifier)
            return i;
    return -1;
}

juce::StringArray identifiersOf(const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::StringArray identifiers;
    for (const auto& port : ports)
        identifiers.add(port.identifier);
    return identifiers;
}
} // namespace

std::unique_ptr<ConnectionClock> makeSystemClock()
{
    return std::make_unique<SystemClock>();
}

//==============================================================================
ModuleConnection::ModuleConnection(MidiPorts& portsToUse, Listener& listenerToUse,
                                   std::unique_ptr<ConnectionClock> clockToUse,
                                   juce::MidiInputCallback* callbackToRegister)
    : ports(portsToUse), listener(listenerToUse),
      clock(clockToUse != nullptr ? std::move(clockToUse) : makeSystemClock()),
      registeredCallback(callbackToRegister != nullptr ? *callbackToRegister : *this),
      inbox([this](const MidiInbox::Update& update) { listener.dumpArrived(update); })
{
    inputs.listed = inputs.system = ports.getInputs();
    outputs.listed = outputs.system = ports.getOutputs();
    unavailable = ports.unavailableReason();

    startListening();
    pace();
    reported = state();
}

ModuleConnection::~ModuleConnection()
{
    alive.reset();
    clock->callEvery(0, {});
    // Waits for a running callback; after it nothing reaches the members released below.
    unregisterInput();
}

void ModuleConnection::stopListening()
{
    unregisterInput();
}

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

void ModuleConnection::noticeListeningGap()
{
    if (!announced || ports.isListeningForPortChanges())
        return;
    // What was announced before the gap says nothing about the ports after it.
    announced = false;
    listeningGap = true;
    inputs.exitAnnounced = outputs.exitAnnounced = false;
}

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
        auto& s = side(direction);
        if (s.chosen.state == PortState::open && indexOfIdentifier(s.system, s.chosen.port.identifier) >= 0)
        {
            take(direction, s.chosen.port, s.chosen.shownAs);
            listener.portsChanged(direction);
            retaken = true;
        }
    }
    if (retaken)
        restartHandshake();
}

void ModuleConnection::swapOutput(std::unique_ptr<MidiOutputPort> port)
{
    output.reset(std::move(port), [this] { handshake.outputChanged(); });
}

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

juce::StringArray ModuleConnection::listedNames(Direction direction) const
{
    juce::StringArray names;
    for (const auto& port : listed(direction))
        names.add(port.name);
    names.appendNumbersToDuplicates(false, false);
    return names;
}

ModuleConnection::Choice ModuleConnection::choice(Direction direction) const
{
    auto shown = side(direction).chosen;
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
    const auto& shown = listed(direction);
    if (juce::isPositiveAndBelow(index, shown.size()))
        chooseByIdentifier(direction, shown.getReference(index).identifier);
    else
        chooseByIdentifier(direction, {});
}

void ModuleConnection::chooseByIdentifier(Direction direction, const juce::String& identifier)
{
    const int index = identifier.isEmpty() ? -1 : indexOfIdentifier(listed(direction), identifier);
    auto& s = side(direction);
    s.exitAnnounced = false;

    if (index < 0)
    {
        if (direction == Direction::input)
            unregisterInput();
        else
            swapOutput(nullptr);
        s.chosen = {};
    }
    else
        take(direction, listed(direction).getReference(index), listedNames(direction)[index]);

    listener.portsChanged(direction);
    restartHandshake();
}

void ModuleConnection::chooseFirstEnabledInput()
{
    for (int i = 0; i < inputs.listed.size(); ++i)
        if (ports.isInputEnabled(inputs.listed.getReference(i).identifier))
            return choose(Direction::input, i);
    choose(Direction::input, 0);
}

bool ModuleConnection::take(Direction direction, const juce::MidiDeviceInfo& port, const juce::String& shownAs)
{
    auto& s = side(direction);
    s.knownAtLoss.clear();

    if (direction == Direction::output)
    {
        swapOutput(nullptr);
        auto opened = ports.openOutput(port.identifier);
        s.chosen = {port, shownAs, opened != nullptr ? PortState::open : PortState::cannotOpen, -1, {}};
        swapOutput(std::move(opened));
        loseIfUnlisted(direction);
        return true;
    }

    unregisterInput();
    s.chosen = {port, shownAs, PortState::open, -1, {}};
    const bool subscribed = subscribe(port);
    loseIfUnlisted(direction);
    return subscribed;
}

void ModuleConnection::loseIfUnlisted(Direction direction)
{
    // Picked from a list that was open while its port went: it is taken when the port returns.
    auto& s = side(direction);
    if (s.chosen.state == PortState::cannotOpen && indexOfIdentifier(s.system, s.chosen.port.identifier) < 0)
        lose(direction);
}

bool ModuleConnection::subscribe(const juce::MidiDeviceInfo& port)
{
    const auto& identifier = port.identifier;
    const auto anotherEnabled = [this](const juce::String& besides)
    {
        for (const auto& input : inputs.system)
            if (input.identifier != besides && ports.isInputEnabled(input.identifier))
                return true;
        return false;
    };

    // Opened afresh: a port that exited and started again under this identifier is subscribed
    // anew. With no other input enabled, disabling it stops JUCE's ALSA input thread, so another
    // listed input is enabled across the swap, or else the thread is given time to wind down.
    if (ports.isInputEnabled(identifier))
    {
        juce::String bridge;
        if (!anotherEnabled(identifier))
            for (const auto& input : inputs.system)
                if (input.identifier != identifier && bridge.isEmpty())
                {
                    ports.setInputEnabled(input.identifier, true);
                    if (ports.isInputEnabled(input.identifier))
                        bridge = input.identifier;
                }

        const bool alone = bridge.isEmpty() && !anotherEnabled(identifier);
        ports.setInputEnabled(identifier, false);
        if (alone)
        {
            lastLoneDisableAt = clock->now();
            loneDisableSeen = true;
        }
        else
            ports.setInputEnabled(identifier, true);
        if (bridge.isNotEmpty())
            ports.setInputEnabled(bridge, false);
    }

    if (!ports.isInputEnabled(identifier))
    {
        const auto sinceDisable = clock->now() - lastLoneDisableAt;
        if (loneDisableSeen && sinceDisable < inputWindDownMillis && !anotherEnabled(identifier))
        {
            subscriptionDeferred = true;
            const auto token = ++deferredSubscription;
            clock->callAfter((int)(inputWindDownMillis - sinceDisable),
                             [alive = std::weak_ptr<bool>(alive), this, token]
                             {
                                 if (alive.lock() != nullptr)
                                     finishDeferredSubscription(token);
                             });
            return false;
        }
        ports.setInputEnabled(identifier, true);
    }

    // The one it replaces goes only now that the new one is enabled.
    if (lostInput.isNotEmpty() && lostInput != identifier)
        ports.setInputEnabled(lostInput, false);
    lostInput = {};

    subscriptionDeferred = false;
    if (!ports.isInputEnabled(identifier))
    {
        inputs.chosen.state = PortState::cannotOpen;
        return true;
    }
    ports.addInputCallback(identifier, &registeredCallback);
    registeredInput = identifier;
    return true;
}

void ModuleConnection::finishDeferredSubscription(std::uint64_t token)
{
    if (!subscriptionDeferred || token != deferredSubscription || inputs.chosen.state != PortState::open)
        return;
    loneDisableSeen = false;
    subscribe(inputs.chosen.port);
    listener.portsChanged(Direction::input);
    restartHandshake();
}

void ModuleConnection::unregisterInput()
{
    subscriptionDeferred = false;
    if (registeredInput.isNotEmpty())
        ports.removeInputCallback(registeredInput, &registeredCallback);
    registeredInput = {};
}

//==============================================================================
void ModuleConnection::rescan()
{
    noticeListeningGap();
    const auto reason = ports.unavailableReason();
    const bool inputBack = follow(Direction::input, lookAtInputs());
    const bool outputBack = follow(Direction::output, ports.getOutputs());

    // One Probe, as for a port the user chose, also when both ports came back together.
    if (inputBack || outputBack)
        restartHandshake();

    const bool serviceAppeared = reason.isEmpty() && unavailable.isNotEmpty();
    if (reason != unavailable)
    {
        unavailable = reason;
        pace();
    }
    listenAgainIfDue(serviceAppeared);
    reportState();
}

juce::Array<juce::MidiDeviceInfo> ModuleConnection::lookAtInputs()
{
    // The port layer disables an enabled input whose port is gone. When that was the last one,
    // JUCE's input thread winds down from now on, and an input enabled meanwhile would be deaf.
    auto candidates = identifiersOf(inputs.system);
    candidates.addIfNotAlreadyThere(registeredInput);
    candidates.addIfNotAlreadyThere(lostInput);
    candidates.removeEmptyStrings();
    const auto anyEnabled = [&] {
        return std::any_of(candidates.begin(), candidates.end(),
                           [&](const auto& id) { return ports.isInputEnabled(id); });
    };

    const bool enabledBefore = anyEnabled();
    auto now = ports.getInputs();
    if (enabledBefore && !anyEnabled())
    {
        lastLoneDisableAt = clock->now();
        loneDisableSeen = true;
    }
    return now;
}

void ModuleConnection::portAnnounced(const PortAnnouncement& announcement)
{
    // An exit is a loss even if the port is listed again by the time the lists are looked at:
    // the system may have given a newcomer, or the same port started again, its identifier.
    for (const auto direction : {Direction::input, Direction::output})
    {
        auto& s = side(direction);
        if (s.chosen.port.identifier != announcement.identifier)
            continue;
        if (announcement.kind == PortAnnouncement::Kind::started)
            s.exitAnnounced = false;
        else if (s.chosen.state == PortState::open || s.chosen.state == PortState::cannotOpen)
        {
            lose(direction);
            s.exitAnnounced = true;
        }
    }

    // Looked at once the ports that start or exit together have all been announced.
    announcedRescan.triggerAsyncUpdate();
}

bool ModuleConnection::follow(Direction direction, const juce::Array<juce::MidiDeviceInfo>& now)
{
    auto& s = side(direction);

    // A port of another name under the chosen identifier is another port. One that could not be
    // opened and is not listed is lost too, so that its return is taken.
    if ((s.chosen.state == PortState::open && !now.contains(s.chosen.port)) ||
        (s.chosen.state == PortState::cannotOpen && indexOfIdentifier(now, s.chosen.port.identifier) < 0))
        lose(direction);
    s.system = now;

    bool back = false;
    if (s.chosen.state == PortState::disconnected)
        if (const int index = indexOfReturned(direction, now); index >= 0)
        {
            s.exitAnnounced = false;
            take(direction, now.getReference(index), s.chosen.shownAs);
            back = true;
        }

    if (now != s.listed || s.refillDue)
    {
        // Not under an open pop-up or a pending choice: its items must keep meaning the ports
        // they showed.
        if (s.held || listener.isChoosing(direction))
            s.refillDue = true;
        else
        {
            s.refillDue = false;
            s.listed = now;
        }
    }
    listener.portsChanged(direction);
    return back;
}

void ModuleConnection::lose(Direction direction)
{
    auto& s = side(direction);
    // What the system listed, not what a held list shows: a twin that came meanwhile is no newcomer.
    s.knownAtLoss = identifiersOf(s.system);
    const bool wasOpen = s.chosen.state == PortState::open;
    s.chosen.state = PortState::disconnected;

    if (direction == Direction::input)
    {
        // Left enabled until a successor is: see subscribe.
        if (wasOpen)
            lostInput = registeredInput.isNotEmpty() ? registeredInput : s.chosen.port.identifier;
        unregisterInput();
    }
    else
        swapOutput(nullptr);

    output.withLock([this](MidiOutputPort*) { handshake.forget(); });
}

int ModuleConnection::indexOfReturned(Direction direction, const juce::Array<juce::MidiDeviceInfo>& now) const
{
    const auto& s = side(direction);
    const auto& lost = s.chosen.port;

    // Its exit was announced and its start not yet: what is listed under its identifier is the old
    // port, still in the list. Under another name it is a stranger that took the identifier.
    if (const int same = indexOfIdentifier(now, lost.identifier);
        same >= 0 && !s.exitAnnounced && now.getReference(same).name == lost.name)
        return same;

    // Else a port of its name that was not there when it went, if only one.
    int found = -1;
    for (int i = 0; i < now.size(); ++i)
    {
        const auto& port = now.getReference(i);
        if (port.name == lost.name && !s.knownAtLoss.contains(port.identifier))
        {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

//==============================================================================
void ModuleConnection::restartHandshake()
{
    // While the input waits to be subscribed the answer could not be heard: the Probe follows it.
    output.withLock([this](MidiOutputPort* port) { probeLocked(subscriptionDeferred ? nullptr : port); });
    reportState();
}

void ModuleConnection::probeLocked(MidiOutputPort* port)
{
    if (port == nullptr)
        return handshake.restarted();

    const auto probe = SysexCodec::probe();
    port->sendMessageNow(juce::MidiMessage(probe.data(), (int)probe.size()));
    handshake.probed(clock->now());
}

ModuleConnection::Sent ModuleConnection::send(const SysexCodec::Bytes& message)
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

ModuleConnection::State ModuleConnection::state() const
{
    if (handshake.isActive())
        return {true, "The module answered on the chosen ports."};
    if (unavailable.isNotEmpty())
        return {false, unavailable};

    const auto failure = [](const Choice& chosen, const char* which) -> juce::String
    {
        if (chosen.state == PortState::cannotOpen)
            return "The MIDI " + juce::String(which) + " port \"" + chosen.shownAs + "\" cannot be opened.";
        if (chosen.state == PortState::disconnected)
            return "The MIDI " + juce::String(which) + " port \"" + chosen.shownAs + "\" is disconnected.";
        return {};
    };

    if (outputs.chosen.state == PortState::none)
        return {false, "No MIDI output port is chosen."};
    for (const auto& text : {failure(outputs.chosen, "output"), failure(inputs.chosen, "input")})
        if (text.isNotEmpty())
            return {false, text};

    if (subscriptionDeferred || handshake.isWaiting(clock->now()))
        return {false, "Waiting for the module to answer."};
    return {false, "No answer from the module within 2 seconds."};
}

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

void ModuleConnection::recognise(const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = static_cast<std::size_t>(message.getRawDataSize());
    const auto response = EditorProtocol::respond(data, size);
    const auto sendOn = [](MidiOutputPort* port, const SysexCodec::Bytes& bytes)
    {
        if (port != nullptr)
            port->sendMessageNow(juce::MidiMessage(bytes.data(), (int)bytes.size()));
    };

    if (response.connects)
    {
        output.withLock(
            [&](MidiOutputPort* port)
            {
                if (handshake.replyArrived(clock->now(), port != nullptr) == Handshake::Verdict::probeAgain)
                {
                    // The answer to a Probe sent to a port left behind; the open one may have
                    // answered first, so it is asked again.
                    probeLocked(port);
                    return;
                }

                for (std::size_t i = 0; i < response.replies.size(); ++i)
                {
                    if (i == response.repliesBeforeConnecting)
                        handshake.connect();
                    sendOn(port, response.replies[i]);
                }
            });
        stateRefresh.triggerAsyncUpdate();
    }
    else
        output.withLock(
            [&](MidiOutputPort* port)
            {
                for (const auto& reply : response.replies)
                    sendOn(port, reply);
            });

    inbox.post(EditorProtocol::decodeDump(data, response.kind));
}
