// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuardedMidiOutput.h"

GuardedMidiOutput::~GuardedMidiOutput()
{
    reset();
}

void GuardedMidiOutput::reset(std::unique_ptr<MidiOutputPort> newPort)
{
    const std::lock_guard<std::mutex> lock(mutex);
    port = std::move(newPort);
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
