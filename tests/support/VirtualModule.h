// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SimulatedModule.h"
#include "VirtualMidiPorts.h"

#include <chrono>
#include <mutex>

/** A simulated module plugged into a virtual bus: it hears what the editor sends on one output
    port and answers on one input port. Every method may be called from any thread. */
class VirtualModule
{
public:
    VirtualModule(VirtualMidiBus& bus, const juce::String& listensOnOutput, const juce::String& answersOnInput,
                  pentrix::sim::SimulatedModule module = {});
    /** Unplugs; waits for a message being handled. The bus must outlive the module. */
    ~VirtualModule();

    /** Takes the module's two ports off the bus, as pulling its cable does. */
    void unplug();
    /** Puts them back under the same names; the bus gives them new identifiers. */
    void plugIn();
    /** Puts one of them back, as a module whose ports come back one after the other. */
    void plugInOutput();
    void plugInInput();

    /** Each reply is delivered no sooner than this after the message that asked for it. */
    void setReplyDelay(std::chrono::milliseconds delay);

    /** Runs `fn` on the module under its lock, to script it or read its state. */
    template <typename Fn> auto withModule(Fn&& fn)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return fn(module);
    }

    juce::Array<pentrix::core::Preset> getPresets();
    std::vector<pentrix::sim::SimulatedModule::LogEntry> getLog();
    juce::StringArray getReceivedNames();

private:
    void receive(const juce::MidiMessage& message);

    VirtualMidiBus& bus;
    const juce::String outputName;
    const juce::String inputName;

    std::mutex mutex;
    pentrix::sim::SimulatedModule module;
    std::chrono::milliseconds replyDelay {0};

    JUCE_DECLARE_NON_COPYABLE(VirtualModule)
};
