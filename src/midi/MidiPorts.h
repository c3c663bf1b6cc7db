// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The MIDI ports the panel needs, behind an interface: the application uses JUCE's MIDI
// classes, tests an in-process bus with a simulated module.

/** An open output port. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;

    virtual bool isInputEnabled(const juce::String& name) = 0;
    virtual void setInputEnabled(const juce::String& name, bool enabled) = 0;

    /** An empty name stands for every enabled input, as JUCE's device manager takes it.
        Removing waits for a callback that is running at that moment. */
    virtual void addInputCallback(const juce::String& name, juce::MidiInputCallback* callback) = 0;
    virtual void removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback) = 0;

    /** Opens output port `index` of the current list; nullptr when it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput(int index) = 0;
};
