// SPDX-License-Identifier: GPL-3.0-or-later
#include "JuceMidiPorts.h"

#include <algorithm>

namespace
{
juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}

class JuceMidiOutputPort : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> openedPort) : port(std::move(openedPort)) {}

    void sendMessageNow(const juce::MidiMessage& message) override { port->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> port;
};
} // namespace

JuceMidiPorts::~JuceMidiPorts()
{
    // The device manager's destructor leaves its inputs open and destroys the callback lock
    // before them, so everything is taken down here while the lock still exists.
    for (const auto& [identifier, callback] : registrations)
        deviceManager.removeMidiInputDeviceCallback(identifier, callback);

    for (const auto& identifier : inputsEnabledHere)
        deviceManager.setMidiInputDeviceEnabled(identifier, false);
}

juce::StringArray JuceMidiPorts::getInputNames()
{
    return namesOf(juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPorts::getOutputNames()
{
    return namesOf(juce::MidiOutput::getAvailableDevices());
}

bool JuceMidiPorts::findInputIdentifier(const juce::String& name, juce::String& identifier)
{
    identifier = {};
    if (name.isEmpty())
        return true;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        if (device.name == name)
        {
            identifier = device.identifier;
            return true;
        }
    }
    return false;
}

bool JuceMidiPorts::isInputEnabled(const juce::String& name)
{
    juce::String identifier;
    return name.isNotEmpty() && findInputIdentifier(name, identifier) &&
           deviceManager.isMidiInputDeviceEnabled(identifier);
}

void JuceMidiPorts::setInputEnabled(const juce::String& name, bool enabled)
{
    juce::String identifier;
    if (name.isEmpty() || !findInputIdentifier(name, identifier))
        return;

    deviceManager.setMidiInputDeviceEnabled(identifier, enabled);

    if (enabled && deviceManager.isMidiInputDeviceEnabled(identifier))
        inputsEnabledHere.addIfNotAlreadyThere(identifier);
    else if (!enabled)
        inputsEnabledHere.removeString(identifier);
}

void JuceMidiPorts::addInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    juce::String identifier;
    if (callback == nullptr || !findInputIdentifier(name, identifier))
        return;

    // The device manager drops a registration for an input that is not enabled yet.
    if (identifier.isNotEmpty() && !deviceManager.isMidiInputDeviceEnabled(identifier))
        return;

    deviceManager.addMidiInputDeviceCallback(identifier, callback);

    const std::pair<juce::String, juce::MidiInputCallback*> registration {identifier, callback};
    if (std::find(registrations.begin(), registrations.end(), registration) == registrations.end())
        registrations.push_back(registration);
}

void JuceMidiPorts::removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    juce::String identifier;
    if (!findInputIdentifier(name, identifier))
        return;

    // Takes the MIDI-callback lock, so a callback running now finishes first.
    deviceManager.removeMidiInputDeviceCallback(identifier, callback);

    const std::pair<juce::String, juce::MidiInputCallback*> registration {identifier, callback};
    registrations.erase(std::remove(registrations.begin(), registrations.end(), registration), registrations.end());
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput(int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();
    if (!juce::isPositiveAndBelow(index, devices.size()))
        return nullptr;

    auto port = juce::MidiOutput::openDevice(devices.getReference(index).identifier);
    if (port == nullptr)
        return nullptr;

    return std::make_unique<JuceMidiOutputPort>(std::move(port));
}
