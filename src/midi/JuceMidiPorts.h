// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <utility>
#include <vector>

/** The operating system's MIDI ports through JUCE. Ports are named as JUCE lists them; with two
    ports of the same name, the first one listed is the one meant. */
class JuceMidiPorts : public MidiPorts
{
public:
    JuceMidiPorts() = default;
    ~JuceMidiPorts() override;

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;

    bool isInputEnabled(const juce::String& name) override;
    void setInputEnabled(const juce::String& name, bool enabled) override;

    void addInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    void removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;

    std::unique_ptr<MidiOutputPort> openOutput(int index) override;

private:
    /** The identifier of the input port with this name: empty for an empty name (every enabled
        input, as the device manager takes it), false for a name that no port has. */
    static bool findInputIdentifier(const juce::String& name, juce::String& identifier);

    // Used for MIDI input only; never initialised for audio.
    juce::AudioDeviceManager deviceManager;

    // What we registered and enabled, so that none of it outlives the device manager's lock.
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> registrations;
    juce::StringArray inputsEnabledHere;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JuceMidiPorts)
};
