// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <memory>
#include <utility>
#include <vector>

namespace pentrix::midi
{
class AlsaPortAnnouncements;

/** The operating system's MIDI ports through JUCE, by identifier. */
class JuceMidiPorts : public MidiPorts
{
public:
    JuceMidiPorts();
    ~JuceMidiPorts() override;

    bool listenForPortChanges(AnnouncementListener listener) override;
    bool isListeningForPortChanges() override;
    juce::String unavailableReason() override;

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;

    bool isInputEnabled(const juce::String& identifier) override;
    void setInputEnabled(const juce::String& identifier, bool enabled) override;

    void addInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;

    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override;

private:
    /** Whether JUCE may be asked about ports: without a sequencer its ALSA code prints two lines
        at every look. Once seen, the sequencer is taken to stay. */
    bool hasMidiService();

    // Used for MIDI input only; never initialised for audio.
    juce::AudioDeviceManager deviceManager;

    // What we registered and enabled, so that none of it outlives the device manager's lock.
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> registrations;
    juce::StringArray inputsEnabledHere;

    bool midiServiceSeen = false;
#if JUCE_LINUX
    std::unique_ptr<AlsaPortAnnouncements> announcements;
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JuceMidiPorts)
};
} // namespace pentrix::midi
