// SPDX-License-Identifier: GPL-3.0-or-later
#include "JuceMidiPorts.h"

#if JUCE_LINUX
#include "AlsaPortAnnouncements.h"
#endif

#include <algorithm>

namespace pentrix::midi
{
namespace
{
class JuceMidiOutputPort : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> openedPort) : port(std::move(openedPort)) {}

    void sendMessageNow(const juce::MidiMessage& message) override { port->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> port;
};
} // namespace

JuceMidiPorts::JuceMidiPorts() = default;

JuceMidiPorts::~JuceMidiPorts()
{
#if JUCE_LINUX
    announcements.reset();
#endif

    // The device manager's destructor leaves its inputs open and destroys the callback lock
    // before them, so everything is taken down here while the lock still exists.
    for (const auto& [identifier, callback] : registrations)
        deviceManager.removeMidiInputDeviceCallback(identifier, callback);

    for (const auto& identifier : inputsEnabledHere)
        deviceManager.setMidiInputDeviceEnabled(identifier, false);
}

bool JuceMidiPorts::listenForPortChanges(AnnouncementListener listener)
{
#if JUCE_LINUX
    announcements.reset();
    if (hasMidiService())
        announcements = AlsaPortAnnouncements::open(std::move(listener));
    return announcements != nullptr;
#else
    // WinMM announces nothing: the lists are looked at instead.
    juce::ignoreUnused(listener);
    return false;
#endif
}

bool JuceMidiPorts::isListeningForPortChanges()
{
#if JUCE_LINUX
    return announcements != nullptr && announcements->isListening();
#else
    return false;
#endif
}

bool JuceMidiPorts::hasMidiService()
{
#if JUCE_LINUX
    if (!midiServiceSeen)
        midiServiceSeen = AlsaSequencer::canBeOpened();
#else
    midiServiceSeen = true;
#endif
    return midiServiceSeen;
}

juce::String JuceMidiPorts::unavailableReason()
{
    if (hasMidiService())
        return {};
    return "No MIDI service: the ALSA sequencer cannot be opened.";
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::getInputs()
{
    if (!hasMidiService())
        return {};

    const auto inputs = juce::MidiInput::getAvailableDevices();

    // ALSA gives a restarted program its client number again, so its port may come back under the
    // identifier it had; the device manager would keep that identifier enabled on a dead
    // connection. An input enabled here whose port is gone is disabled as soon as that is seen.
    for (int i = inputsEnabledHere.size(); --i >= 0;)
    {
        const auto& identifier = inputsEnabledHere.getReference(i);
        if (std::none_of(inputs.begin(), inputs.end(),
                         [&](const juce::MidiDeviceInfo& input) { return input.identifier == identifier; }))
        {
            deviceManager.setMidiInputDeviceEnabled(identifier, false);
            inputsEnabledHere.remove(i);
        }
    }
    return inputs;
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::getOutputs()
{
    if (!hasMidiService())
        return {};
    return juce::MidiOutput::getAvailableDevices();
}

bool JuceMidiPorts::isInputEnabled(const juce::String& identifier)
{
    return identifier.isNotEmpty() && deviceManager.isMidiInputDeviceEnabled(identifier);
}

void JuceMidiPorts::setInputEnabled(const juce::String& identifier, bool enabled)
{
    if (identifier.isEmpty() || (enabled && !hasMidiService()))
        return;

    deviceManager.setMidiInputDeviceEnabled(identifier, enabled);

    if (enabled && deviceManager.isMidiInputDeviceEnabled(identifier))
        inputsEnabledHere.addIfNotAlreadyThere(identifier);
    else if (!enabled)
        inputsEnabledHere.removeString(identifier);
}

void JuceMidiPorts::addInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // An empty identifier would mean every enabled input to the device manager.
    if (callback == nullptr || !isInputEnabled(identifier))
        return;

    deviceManager.addMidiInputDeviceCallback(identifier, callback);

    const std::pair<juce::String, juce::MidiInputCallback*> registration {identifier, callback};
    if (std::find(registrations.begin(), registrations.end(), registration) == registrations.end())
        registrations.push_back(registration);
}

void JuceMidiPorts::removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback)
{
    if (identifier.isEmpty())
        return;

    // Takes the MIDI-callback lock, so a callback running now finishes first.
    deviceManager.removeMidiInputDeviceCallback(identifier, callback);

    const std::pair<juce::String, juce::MidiInputCallback*> registration {identifier, callback};
    registrations.erase(std::remove(registrations.begin(), registrations.end(), registration), registrations.end());
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput(const juce::String& identifier)
{
    if (!hasMidiService())
        return nullptr;

    // Windows' backend opens the MIDI mapper, some other device, for an identifier it does not list.
    const auto outputs = juce::MidiOutput::getAvailableDevices();
    if (std::none_of(outputs.begin(), outputs.end(),
                     [&](const juce::MidiDeviceInfo& output) { return output.identifier == identifier; }))
        return nullptr;

    auto port = juce::MidiOutput::openDevice(identifier);
    if (port == nullptr)
        return nullptr;

    return std::make_unique<JuceMidiOutputPort>(std::move(port));
}
} // namespace pentrix::midi
