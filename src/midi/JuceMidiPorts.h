// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <utility>
#include <vector>

/** The operating system's MIDI ports through JUCE, by identifier. */
class JuceMidiPorts : public MidiPorts
{
public:
    JuceMidiPorts() = default;
    ~JuceMidiPorts() override;

    bool listenForPortChanges(AnnouncementListener listener) override;

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;

    bool isInputEnabled(const juce::String& identifier) override;
    void setInputEnabled(const juce::String& identifier, bool enabled) override;

    void addInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;

    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override;

private:
    // Used for MIDI input only; never initialised for audio.
    juce::AudioDeviceManager deviceManager;

    // What we registered and enabled, so that none of it outlives the device manager's lock.
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> registrations;
    juce::StringArray inputsEnabledHere;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JuceMidiPorts)
};
