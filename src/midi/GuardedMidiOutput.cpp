// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuardedMidiOutput.h"

#include <utility>

namespace pentrix::midi
{
GuardedMidiOutput::~GuardedMidiOutput()
{
    reset();
}

void GuardedMidiOutput::reset(std::unique_ptr<MidiOutputPort> newPort)
{
    reset(std::move(newPort), {});
}

void GuardedMidiOutput::reset(std::unique_ptr<MidiOutputPort> newPort, const std::function<void()>& alsoUnderLock)
{
    std::unique_ptr<MidiOutputPort> oldPort;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        oldPort = std::exchange(port, std::move(newPort));
        if (alsoUnderLock)
            alsoUnderLock();
    }
    // Closed with our lock free: closing takes the MIDI client's lock, which the input thread
    // holds while it waits for ours to acknowledge (lock order in MidiPorts.h).
    oldPort.reset();
}

bool GuardedMidiOutput::isOpen() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return port != nullptr;
}

bool GuardedMidiOutput::send(const juce::MidiMessage& message)
{
    return withPort([&message](MidiOutputPort& open) { open.sendMessageNow(message); });
}

bool GuardedMidiOutput::send(const void* bytes, int size)
{
    return send(juce::MidiMessage(bytes, size));
}
} // namespace pentrix::midi
