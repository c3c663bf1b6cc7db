// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionClock.h"
#include "GuardedMidiOutput.h"
#include "Handshake.h"
#include "InputSwitch.h"
#include "MidiInbox.h"
#include "MidiPorts.h"
#include "PortFollower.h"
#include "SysexMessages.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace pentrix::midi
{
/** The editor's link to the module: the chosen input and output port, the handshake, and what the
    module's messages change, with no component code. The panel shows what it reports and forwards
    the user's choices to it; the connection itself is the callback on the chosen input.

    It composes three parts and gives them the clock and the port layer: a PortFollower for each
    side (which port is chosen, lost, back), the Handshake (which reply to take) and the
    InputSwitch (JUCE's input thread across swaps). Where the port layer announces starts and
    exits, a port that exits and starts again is gone and back however fast; the lists are looked
    at too, every half second, as a safety net and where nothing is announced. When listening ends
    it is tried again every relistenMillis, and the chosen ports are opened afresh once it runs.

    The handshake runs under the output's lock. ProbeAck and RequestAllPresets go out together
    under one hold of it, in which the connection also turns active: a port change cannot come
    between them.

    Threads: everything is called on the message thread except handleIncomingMidiMessage (the MIDI
    input thread) and isActive/send (any thread). The MIDI thread never waits for the message
    thread; listeners are called on the message thread. */
class ModuleConnection : public juce::MidiInputCallback
{
public:
    enum class Direction
    {
        input,
        output
    };

    using PortState = PortFollower::State;

    /** A chosen port as its list shows it. */
    struct Choice
    {
        juce::MidiDeviceInfo port;
        /** As the list showed it when chosen: "Name" or "Name (2)". */
        juce::String shownAs;
        PortState state = PortState::none;
        /** Its item in the list's ports (item id = index + 1), or -1 when the list shows `text`. */
        int index = -1;
        /** What the closed list shows: the item's text, "Name (cannot be opened)" or
            "Name (disconnected)"; empty for no choice. */
        juce::String text;
    };

    /** What the badge shows. */
    struct State
    {
        bool active = false;
        /** Why, in a sentence: "The module answered on the chosen ports.", "No MIDI output port
            is chosen.", "Waiting for the module to answer." and so on. */
        juce::String reason;

        bool operator==(const State& other) const { return active == other.active && reason == other.reason; }
        bool operator!=(const State& other) const { return !(*this == other); }
    };

    /** What happened to a send. */
    enum class Sent
    {
        notSent,               // no output port open
        sent,                  // sent, but not known to reach the module (the badge may still be active)
        sentToAnsweringModule, // sent on an output that the module answered a Probe on
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The state or its reason changed. */
        virtual void connectionStateChanged(const State&) {}
        /** A list's ports or its choice changed: show them again. */
        virtual void portsChanged(Direction) {}
        /** A dump arrived, already acknowledged; in arrival order. */
        virtual void dumpArrived(const MidiInbox::Update&) {}
        /** True while the user is choosing in a list (its pop-up is open, or a change of its choice
            is on its way): the list keeps its ports until then, as holdList does. */
        virtual bool isChoosing(Direction) const { return false; }
    };

    /** Milliseconds the module may take to answer a Probe before the reason says it did not. */
    static constexpr juce::uint32 probeAnswerMillis = protocol::Handshake::answerMillis;
    /** How often the lists are looked at, and how often while the system has no MIDI service. */
    static constexpr int rescanMillis = 500;
    static constexpr int unavailableRescanMillis = 5000;
    /** How often listening for announcements is tried again once it has ended. */
    static constexpr int relistenMillis = 5000;
    /** An input enabled after the last one was disabled waits this long: see InputSwitch. */
    static constexpr juce::uint32 inputWindDownMillis = InputSwitch::windDownMillis;

    enum class Start
    {
        now,
        /** Nothing is asked of the ports until start(): the lists, the announcements' client and
            its thread wait until a window has been drawn. */
        later
    };

    /** `ports` and `listener` must outlive the connection, which registers itself on the chosen
        input. Chooses no port: see chooseFirstEnabledInput. */
    ModuleConnection(MidiPorts& ports, Listener& listener, std::unique_ptr<ConnectionClock> clock = nullptr,
                     Start start = Start::now);
    /** Takes back its registration first, waiting for a running callback. */
    ~ModuleConnection() override;
    /** Looks at the ports and listens for their changes from now on; once. */
    void start();

    // The lists. Indices refer to the ports as listed, which change only when the list is refilled.
    const juce::Array<juce::MidiDeviceInfo>& listed(Direction direction) const;
    /** The names as the list shows them: two ports of one name become "Name" and "Name (2)". */
    juce::StringArray listedNames(Direction direction) const;
    Choice choice(Direction direction) const;

    /** While held (its pop-up is open, or a change of its choice is on its way), a list keeps its
        ports: losses and returns are still handled, only the refill waits until it is let go. */
    void holdList(Direction direction, bool held);

    /** An explicit choice: opens the port afresh, the one already chosen included, and sends a
        Probe when an output is open. An index outside the list chooses no port. */
    void choose(Direction direction, int index);
    void chooseByIdentifier(Direction direction, const juce::String& identifier);
    /** At start: the first input the port layer already has enabled, else the first one. */
    void chooseFirstEnabledInput();

    /** Message thread. Looks at the lists now; the clock does it every rescanMillis. */
    void rescan();
    /** Handles an announcement as the port layer's listener does. */
    void portAnnounced(const PortAnnouncement& announcement);
    bool hearsAnnouncements() const { return announced; }

    // The handshake and the traffic.
    State state() const;
    /** Any thread. */
    bool isActive() const { return handshake.isActive(); }
    /** Any thread: sends on the open output port, if any. */
    Sent send(const protocol::SysexCodec::Bytes& message);
    bool isOutputOpen() const { return output.isOpen(); }
    /** The open output port, for whoever must send on it under its lock. */
    GuardedMidiOutput& getOutput() { return output; }
    /** The generation of the last Probe (or port change); each one bumps it. */
    std::uint64_t getGeneration() const { return handshake.generation(); }

    /** MIDI input thread: acknowledges at once, hands dumps on to the message thread. */
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    // Runs `then` on the message thread once after one or more triggers.
    class Coalesced : public juce::AsyncUpdater
    {
    public:
        explicit Coalesced(std::function<void()> thenToUse) : then(std::move(thenToUse)) {}
        ~Coalesced() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { then(); }

    private:
        std::function<void()> then;
    };

    struct Side
    {
        // The ports as the list shows them, which a held list keeps.
        juce::Array<juce::MidiDeviceInfo> listed;
        PortFollower follower;
        // The choice as the list showed it when chosen: "Name" or "Name (2)".
        juce::String shownAs;
        bool held = false;
        bool refillDue = false;
        // Opened afresh since listening last ended.
        bool takenSinceGap = false;
    };

    Side& side(Direction direction) { return direction == Direction::input ? inputs : outputs; }
    const Side& side(Direction direction) const { return direction == Direction::input ? inputs : outputs; }
    /** Opens `port` afresh as the chosen one. */
    void take(Direction direction, const juce::MidiDeviceInfo& port, const juce::String& shownAs);
    /** `entry` was picked from a list that no longer matches the ports: see PortFollower::chooseGone. */
    void takeStale(Direction direction, const juce::MidiDeviceInfo& entry, const juce::String& shownAs);
    void inputOpenedLate(InputSwitch::Result result);
    /** Lets go of a chosen port that was lost while `lostFrom` (none: nothing was lost). */
    void release(Direction direction, PortState lostFrom);
    void startListening();
    void noticeListeningGap();
    void listenAgainIfDue(bool serviceAppeared);
    void swapOutput(std::unique_ptr<MidiOutputPort> port);
    /** Follows one side's ports; true when its chosen port was taken again. */
    bool follow(Direction direction, const juce::Array<juce::MidiDeviceInfo>& now);
    /** Bumps the generation and, with an output open, sends a Probe. */
    void restartHandshake();
    void probeLocked(MidiOutputPort* port);
    void recognise(const juce::MidiMessage& message);
    void reportState();
    void pace();

    MidiPorts& ports;
    Listener& listener;
    std::unique_ptr<ConnectionClock> clock;

    Side inputs, outputs;
    InputSwitch inputSwitch {ports, *clock, *this, [this](InputSwitch::Result result) { inputOpenedLate(result); }};
    bool started = false;
    bool announced = false;
    // chooseFirstEnabledInput found no input: the first one listed later is chosen.
    bool firstInputWanted = false;
    // Listening ended while ports were followed; what happened since was not heard.
    bool listeningGap = false;
    juce::uint32 lastListenTry = 0;
    juce::String unavailable;
    int interval = 0;

    GuardedMidiOutput output;
    // Kept under the output's lock, so that a reply is judged against the port it would be
    // answered on.
    protocol::Handshake handshake;

    State reported;
    // State changes made on the MIDI thread; the lists once after a burst of announcements.
    Coalesced stateRefresh {[this] { reportState(); }};
    Coalesced announcedRescan {[this] { rescan(); }};
    MidiInbox inbox;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE(ModuleConnection)
};
} // namespace pentrix::midi
