// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** An in-process MIDI world for tests. Input ports send TO the editor: each delivers what a
    test injects on a thread of its own, calling the registered callbacks while holding the
    bus's callback lock, as JUCE's device manager does (the source argument is nullptr). Output
    ports are what the editor sends TO: they log every message and hand it to a listener.

    Callbacks registered under an empty name hear every enabled input. A message reaches the
    callbacks only if its port is enabled when it is delivered; otherwise it is dropped. An
    exception that escapes a callback fails the test and, as with JUCE, ends that port's input. */
class VirtualMidiBus
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using Clock = std::chrono::steady_clock;
    using OutputListener = std::function<void(const juce::MidiMessage&)>;
    using DeliveryObserver = std::function<void(const juce::String& inputName, const juce::MidiMessage&)>;

    VirtualMidiBus();
    ~VirtualMidiBus();

    // Ports, listed in the order they were added. Names are unique.
    void addInput(const juce::String& name);
    void addOutput(const juce::String& name);
    /** Unlists a port. An input's pending messages are dropped; an open output stays usable. */
    void removeInput(const juce::String& name);
    void removeOutput(const juce::String& name);
    juce::StringArray getInputNames() const;
    juce::StringArray getOutputNames() const;

    // Inputs.
    bool isInputEnabled(const juce::String& name) const;
    void setInputEnabled(const juce::String& name, bool enabled);
    /** Wire time per byte on delivery (e.g. 320 us for MIDI's 31250 baud); zero for none. */
    void setInputPacing(const juce::String& name, std::chrono::microseconds perByte);
    /** Queues a message on an input port, to be delivered no sooner than `delay` from now. */
    void send(const juce::String& inputName, const juce::MidiMessage& message,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void send(const juce::String& inputName, const Bytes& message,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    /** Waits until every message queued so far on every input is delivered or dropped. */
    bool waitUntilDelivered(std::chrono::milliseconds timeout);
    /** Called on the input's thread for each message delivered, just before the callbacks get it,
        so that what follows an arrival can be timed. Replacing it waits for a running delivery. */
    void setDeliveryObserver(DeliveryObserver observer);

    /** `owner` tags a registration so that removeCallbacksOf can take back all of an owner's. */
    void addInputCallback(const juce::String& name, juce::MidiInputCallback* callback, const void* owner = nullptr);
    /** Waits for a running callback; once it returns, the callback is not called again. */
    void removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback);
    void removeCallbacksOf(const void* owner);

    // Outputs.
    void setOutputFailsToOpen(const juce::String& name, bool fails);
    /** Called on the sender's thread, in order of sending; replacing it waits for a running call. */
    void setOutputListener(const juce::String& name, OutputListener listener);
    /** A port opened on this output; nullptr if it is unknown or set to fail. */
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& name);
    int getOpenCount(const juce::String& name) const;
    std::vector<Bytes> getSent(const juce::String& name) const;
    /** True once `count` messages have been sent there; their listener calls have returned. */
    bool waitForSent(const juce::String& name, std::size_t count, std::chrono::milliseconds timeout) const;
    void clearSent(const juce::String& name);

private:
    struct Input;
    struct Output;
    class OutputPort;
    struct Registration
    {
        juce::String name;
        juce::MidiInputCallback* callback;
        const void* owner;
    };

    std::shared_ptr<Input> findInput(const juce::String& name) const;
    std::shared_ptr<Output> findOutput(const juce::String& name) const;
    void deliverLoop(Input& input);
    void deliver(Input& input, const juce::MidiMessage& message);

    mutable std::mutex portsMutex;
    std::vector<std::shared_ptr<Input>> inputs;
    std::vector<std::shared_ptr<Output>> outputs;

    // Recursive, as JUCE's lock is, so that a callback may unregister itself.
    std::recursive_mutex callbackLock;
    std::vector<Registration> registrations;
    DeliveryObserver deliveryObserver;

    JUCE_DECLARE_NON_COPYABLE(VirtualMidiBus)
};

/** What the editor sees of a bus. It takes back its registrations and disables the inputs it
    enabled when it goes, as JuceMidiPorts does. The bus must outlive it. */
class VirtualMidiPorts : public MidiPorts
{
public:
    explicit VirtualMidiPorts(VirtualMidiBus& bus);
    ~VirtualMidiPorts() override;

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    bool isInputEnabled(const juce::String& name) override;
    void setInputEnabled(const juce::String& name, bool enabled) override;
    void addInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    void removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(int index) override;

private:
    VirtualMidiBus& bus;
    juce::StringArray inputsEnabledHere;

    JUCE_DECLARE_NON_COPYABLE(VirtualMidiPorts)
};
