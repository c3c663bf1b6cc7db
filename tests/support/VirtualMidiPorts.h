// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"
#include "PortCatchUp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
class MidiDataConcatenator;
}

/** An in-process MIDI world for tests, one client as JUCE's ALSA backend has it. Input ports send
    TO the editor: each delivers what a test injects on a thread of its own, calling the registered
    callbacks while holding the client's callback lock (the source argument is nullptr). Output
    ports are what the editor sends TO: they log every message and hand it to a listener.

    As with ALSA, opening or destroying a port takes the callback lock, so a thread that destroys a
    port while holding a lock that a callback waits for deadlocks here as it would there. Every
    port has an identifier, distinct from its name; names may repeat. As ALSA reuses the number of
    a client that went, a port added after one was removed gets the lowest free identifier, which
    may be the removed port's; an input enabled under it stays enabled and deaf, as JUCE's device
    manager keeps it, until it is disabled and enabled again. As ALSA's sequencer does, the bus
    announces every port that starts or exits, on the message thread and in order, unless a test
    turns that off to leave the editor with its rescan alone; what is waiting when the message
    thread gets to it is told in one batch, as a slow reader hears the sequencer.

    As JUCE's ALSA client has, one input thread serves every input: it starts when the first input
    is enabled and is told to stop when the last is disabled, which takes it up to its 100 ms poll.
    An input enabled meanwhile finds it still running and does not start it again, so once it has
    ended the bus delivers nothing until every input is disabled and one is enabled after the end.
    That thread has one parser for all inputs: the pieces of a SysEx from a port marked as hardware
    are put together there, and a status byte from any enabled input between them drops the SysEx.

    Tests name a port by identifier, or by name while one present port has it. Callbacks registered
    under an empty identifier hear every enabled input. A message reaches the callbacks only if its
    port is enabled when it is delivered; otherwise it is dropped. An exception that escapes a
    callback fails the test and, as with JUCE, ends that port's input. */
class VirtualMidiBus
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using Clock = std::chrono::steady_clock;
    using OutputListener = std::function<void(const juce::MidiMessage&)>;
    using DeliveryObserver = std::function<void(const juce::String& inputName, const juce::MidiMessage&)>;

    VirtualMidiBus();
    ~VirtualMidiBus();

    // Ports, listed in the order they were added; each call returns the new port's identifier.
    juce::String addInput(const juce::String& name);
    juce::String addOutput(const juce::String& name);
    /** Unplugs a port. An input's pending messages are dropped. An output port the editor holds
        still takes messages, which are logged but reach no listener. */
    void removeInput(const juce::String& port);
    void removeOutput(const juce::String& port);
    juce::Array<juce::MidiDeviceInfo> getInputs() const;
    juce::Array<juce::MidiDeviceInfo> getOutputs() const;
    juce::StringArray getInputNames() const;
    juce::StringArray getOutputNames() const;

    // Inputs.
    bool isInputEnabled(const juce::String& port) const;
    void setInputEnabled(const juce::String& port, bool enabled);
    /** A port behind the kernel's rawmidi bridge, as a USB or DIN module is: a SysEx sent on it
        reaches the sequencer in pieces of up to hardwarePieceBytes, each an event of its own. */
    static constexpr std::size_t hardwarePieceBytes = 256;
    void setInputHardware(const juce::String& port, bool hardware);
    /** Wire time per byte on delivery (e.g. 320 us for MIDI's 31250 baud); zero for none. */
    void setInputPacing(const juce::String& port, std::chrono::microseconds perByte);
    /** Queues a message on an input port, to be delivered no sooner than `delay` from now. A port
        that is not plugged in drops it. */
    void send(const juce::String& inputPort, const juce::MidiMessage& message,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void send(const juce::String& inputPort, const Bytes& message,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    /** Waits until every message queued so far on every input is delivered or dropped. */
    bool waitUntilDelivered(std::chrono::milliseconds timeout);
    /** Called on the input's thread for each message delivered, just before the callbacks get it,
        so that what follows an arrival can be timed. Replacing it waits for a running delivery. */
    void setDeliveryObserver(DeliveryObserver observer);

    /** `owner` tags a registration so that removeCallbacksOf can take back all of an owner's. */
    void addInputCallback(const juce::String& port, juce::MidiInputCallback* callback, const void* owner = nullptr);
    /** Waits for a running callback; once it returns, the callback is not called again. */
    void removeInputCallback(const juce::String& port, juce::MidiInputCallback* callback);
    void removeCallbacksOf(const void* owner);
    /** Whether port starts and exits are announced, as ALSA's sequencer does; on at first. While
        off, a VirtualMidiPorts made then says that it hears nothing, and nothing is announced. */
    void setAnnouncing(bool announcing);
    bool isAnnouncing() const { return announcing; }
    /** Calls `listener` on the message thread with each start and exit, in order, until removed;
        returns the key to remove it with. */
    int addAnnouncementListener(pentrix::midi::MidiPorts::AnnouncementListener listener);
    void removeAnnouncementListener(int key);

    /** The listeners' queue overflows: what waits to be told is lost, and they are told instead
        what the sequencer's listener makes of it, the ports there now against those it told. */
    void overflowAnnouncements();

    /** Ends the listening of every announcement listener, as a listening thread that stops on an
        error does; nothing is told to them any more. */
    void endAnnouncementListening();
    bool hasAnnouncementListener(int key) const;

    /** How long the input thread takes to end once told to, and the time it goes by (milliseconds
        from any fixed moment; steady time unless a test sets its own). */
    static constexpr std::int64_t inputThreadWindDownMillis = 100;
    void setInputThreadClock(std::function<std::int64_t()> nowMillis);
    bool isInputThreadRunning() const;

    /** A reason makes the bus a machine without a MIDI service: it lists no ports and says why. */
    void setUnavailable(const juce::String& reason);
    juce::String getUnavailable() const;
    /** How many times a VirtualMidiPorts has asked for a list of ports. */
    int getListingCount() const { return listings; }
    void countListing() { ++listings; }

    /** True for an identifier, as the bus gives them; false for a name. */
    static bool isIdentifier(const juce::String& port);
    static inline const juce::String identifierPrefix {"vmidi-"};

    /** How many registrations a callback has, over all ports. */
    int countRegistrations(juce::MidiInputCallback* callback);

    // Outputs.
    void setOutputFailsToOpen(const juce::String& port, bool fails);
    /** Called on the sender's thread, in order of sending; replacing it waits for a running call. */
    void setOutputListener(const juce::String& port, OutputListener listener);
    /** A port opened on this output; nullptr if it is not plugged in or set to fail. */
    std::unique_ptr<pentrix::midi::MidiOutputPort> openOutput(const juce::String& port);
    int getOpenCount(const juce::String& port) const;
    std::vector<Bytes> getSent(const juce::String& port) const;
    /** True once `count` messages have been sent there; their listener calls have returned. */
    bool waitForSent(const juce::String& port, std::size_t count, std::chrono::milliseconds timeout) const;
    void clearSent(const juce::String& port);

private:
    struct Input;
    struct Output;
    class OutputPort;
    struct Registration
    {
        juce::String identifier;
        juce::MidiInputCallback* callback;
        const void* owner;
    };

    template <typename Port>
    static juce::String newIdentifier(const std::vector<std::shared_ptr<Port>>& ports, const char* kind);
    std::shared_ptr<Input> findInput(const juce::String& port) const;
    std::shared_ptr<Output> findOutput(const juce::String& port) const;
    juce::String inputIdentifierOf(const juce::String& port) const;
    void announce(pentrix::midi::PortAnnouncement::Kind kind, const juce::String& identifier, const juce::String& name);
    void post();
    struct Dispatch;
    void deliverLoop(Input& input);
    void deliver(Input& input, const Bytes& bytes);

    mutable std::mutex portsMutex;
    std::vector<std::shared_ptr<Input>> inputs;
    // Unplugged outputs stay here, unlisted, so that what was sent to them can still be read.
    std::vector<std::shared_ptr<Output>> outputs;
    // Enabled by identifier, as JUCE's device manager keeps them, whether the port is there or not.
    juce::StringArray enabledInputs;

    enum class InputThread
    {
        stopped,
        running,
        windingDown
    };
    // Under portsMutex.
    InputThread inputThreadLocked();
    std::int64_t inputThreadNowLocked() const;
    void inputCountChangedLocked(int before, int after);
    InputThread inputThread = InputThread::stopped;
    std::int64_t inputThreadEndsAt = 0;
    std::function<std::int64_t()> inputThreadClock;

    // The client's callback lock. Recursive, as JUCE's is, so that a callback may unregister itself.
    std::recursive_mutex callbackLock;
    std::vector<Registration> registrations;
    DeliveryObserver deliveryObserver;
    // JUCE's one parser for every input, under the callback lock.
    std::unique_ptr<juce::MidiDataConcatenator> parser;

    struct Announcer
    {
        /** Message thread: tells every listener what is waiting, one announcement at a time. */
        void deliver();

        mutable std::mutex mutex;
        std::map<int, pentrix::midi::MidiPorts::AnnouncementListener> listeners;
        int nextKey = 1;
        struct Waiting
        {
            pentrix::midi::PortAnnouncement announcement;
            juce::String name;
        };
        std::deque<Waiting> waiting;
        bool posted = false;
        // The ports as the listeners were told of them, as the sequencer's listener keeps them.
        pentrix::midi::NamedPorts told;
    };
    std::atomic<bool> announcing {true};
    std::atomic<int> listings {0};
    juce::String unavailable;
    // Shared with what is posted, which finds it gone once the bus is.
    std::shared_ptr<Announcer> announcer = std::make_shared<Announcer>();

    JUCE_DECLARE_NON_COPYABLE(VirtualMidiBus)
};

/** What the editor sees of a bus: ports by identifier only. It takes back its registrations and
    disables the inputs it enabled when it goes, as JuceMidiPorts does. The bus must outlive it. */
class VirtualMidiPorts : public pentrix::midi::MidiPorts
{
public:
    explicit VirtualMidiPorts(VirtualMidiBus& bus);
    ~VirtualMidiPorts() override;

    bool listenForPortChanges(AnnouncementListener listener) override;
    bool isListeningForPortChanges() override;
    juce::String unavailableReason() override { return bus.getUnavailable(); }
    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;
    bool isInputEnabled(const juce::String& identifier) override;
    void setInputEnabled(const juce::String& identifier, bool enabled) override;
    void addInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;
    std::unique_ptr<pentrix::midi::MidiOutputPort> openOutput(const juce::String& identifier) override;

private:
    static bool lists(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier);
    /** Disables the inputs enabled here whose ports are gone, as JuceMidiPorts does. */
    void forgetInputsGone(const juce::Array<juce::MidiDeviceInfo>& inputs);

    VirtualMidiBus& bus;
    juce::StringArray inputsEnabledHere;
    int announcementKey = 0;

    JUCE_DECLARE_NON_COPYABLE(VirtualMidiPorts)
};
