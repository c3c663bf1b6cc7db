// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualModule.h"

using namespace pentrix::core;
using namespace pentrix::sim;

// Adds no ports itself: it only hooks receive() to the named output, and that listener runs on the
// thread of whoever sends there.
VirtualModule::VirtualModule(VirtualMidiBus& midiBus, const juce::String& listensOnOutput,
                             const juce::String& answersOnInput, SimulatedModule simulated)
    : bus(midiBus), outputName(listensOnOutput), inputName(answersOnInput), module(std::move(simulated))
{
    bus.setOutputListener(outputName, [this](const juce::MidiMessage& message) { receive(message); });
}

VirtualModule::~VirtualModule()
{
    // The listener captures this, so it has to go first; replacing it waits for a call still
    // running.
    bus.setOutputListener(outputName, nullptr);
}

void VirtualModule::unplug()
{
    bus.setOutputListener(outputName, nullptr);
    bus.removeOutput(outputName);
    bus.removeInput(inputName);
}

void VirtualModule::plugIn()
{
    plugInOutput();
    // A reply sent between the two steps is dropped, since the input is not there yet.
    plugInInput();
}

void VirtualModule::plugInOutput()
{
    bus.addOutput(outputName);
    // The port just added is a new one, without the listener the old one had.
    bus.setOutputListener(outputName, [this](const juce::MidiMessage& message) { receive(message); });
}

void VirtualModule::plugInInput()
{
    bus.addInput(inputName);
}

void VirtualModule::setReplyDelay(std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> lock(mutex);
    replyDelay = delay;
}

void VirtualModule::receive(const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();

    // Replies are queued under the lock so that they leave in the order of what they answer.
    const std::lock_guard<std::mutex> lock(mutex);
    // Each delay counts from queuing and does not add up: at 50 ms, three replies to one message
    // all fall due about 50 ms later.
    for (const auto& reply : module.handle({data, data + message.getRawDataSize()}).replies)
        bus.send(inputName, reply.bytes, replyDelay);
}

juce::Array<Preset> VirtualModule::getPresets()
{
    // withModule returns by value, so the caller gets a copy made under the lock.
    return withModule([](SimulatedModule& m) { return m.getPresets(); });
}

std::vector<SimulatedModule::LogEntry> VirtualModule::getLog()
{
    return withModule([](SimulatedModule& m) { return m.getLog(); });
}

juce::StringArray VirtualModule::getReceivedNames()
{
    return withModule([](SimulatedModule& m) { return m.getReceivedNames(); });
}
