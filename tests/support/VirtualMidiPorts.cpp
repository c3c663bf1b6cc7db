// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

struct VirtualMidiBus::Input
{
    struct Pending
    {
        juce::MidiMessage message;
        Clock::time_point notBefore;
    };

    explicit Input(const juce::String& portName) : name(portName) {}

    const juce::String name;
    std::atomic<bool> enabled {false};
    std::atomic<bool> failed {false};
    std::atomic<std::int64_t> microsPerByte {0};

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pending> queue;
    bool delivering = false;
    bool stopping = false;
    Clock::time_point wireFreeAt;
    std::thread thread;
};

struct VirtualMidiBus::Output
{
    explicit Output(const juce::String& portName) : name(portName) {}

    const juce::String name;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Bytes> sent;
    OutputListener listener;
    bool failsToOpen = false;
    int openCount = 0;
};

class VirtualMidiBus::OutputPort : public MidiOutputPort
{
public:
    explicit OutputPort(std::shared_ptr<Output> target) : output(std::move(target))
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        ++output->openCount;
    }

    ~OutputPort() override
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        --output->openCount;
    }

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        // The listener runs under the lock, so a waiter sees a message only once it is handled.
        const std::lock_guard<std::mutex> lock(output->mutex);
        const auto* data = message.getRawData();
        output->sent.emplace_back(data, data + message.getRawDataSize());
        if (output->listener)
            output->listener(message);
        output->changed.notify_all();
    }

private:
    std::shared_ptr<Output> output;
};

namespace
{
template <typename Port>
std::shared_ptr<Port> findIn(const std::vector<std::shared_ptr<Port>>& ports, const juce::String& name)
{
    for (const auto& port : ports)
        if (port->name == name)
            return port;
    return nullptr;
}

template <typename Port> juce::StringArray namesIn(const std::vector<std::shared_ptr<Port>>& ports)
{
    juce::StringArray names;
    for (const auto& port : ports)
        names.add(port->name);
    return names;
}
} // namespace

VirtualMidiBus::VirtualMidiBus() = default;

VirtualMidiBus::~VirtualMidiBus()
{
    for (const auto& input : getInputNames())
        removeInput(input);
}

void VirtualMidiBus::addInput(const juce::String& name)
{
    auto input = std::make_shared<Input>(name);
    {
        const std::lock_guard<std::mutex> lock(portsMutex);
        jassert(findIn(inputs, name) == nullptr);
        inputs.push_back(input);
    }
    input->thread = std::thread([this, raw = input.get()] { deliverLoop(*raw); });
}

void VirtualMidiBus::addOutput(const juce::String& name)
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    jassert(findIn(outputs, name) == nullptr);
    outputs.push_back(std::make_shared<Output>(name));
}

void VirtualMidiBus::removeInput(const juce::String& name)
{
    std::shared_ptr<Input> input;
    {
        const std::lock_guard<std::mutex> lock(portsMutex);
        input = findIn(inputs, name);
        inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
    }
    if (input == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock(input->mutex);
        input->stopping = true;
        input->queue.clear();
    }
    input->changed.notify_all();
    jassert(input->thread.get_id() != std::this_thread::get_id());
    input->thread.join();
}

void VirtualMidiBus::removeOutput(const juce::String& name)
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    outputs.erase(std::remove(outputs.begin(), outputs.end(), findIn(outputs, name)), outputs.end());
}

juce::StringArray VirtualMidiBus::getInputNames() const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return namesIn(inputs);
}

juce::StringArray VirtualMidiBus::getOutputNames() const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return namesIn(outputs);
}

std::shared_ptr<VirtualMidiBus::Input> VirtualMidiBus::findInput(const juce::String& name) const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return findIn(inputs, name);
}

std::shared_ptr<VirtualMidiBus::Output> VirtualMidiBus::findOutput(const juce::String& name) const
{
    const std::lock_guard<std::mutex> lock(portsMutex);
    return findIn(outputs, name);
}

bool VirtualMidiBus::isInputEnabled(const juce::String& name) const
{
    const auto input = findInput(name);
    return input != nullptr && input->enabled;
}

void VirtualMidiBus::setInputEnabled(const juce::String& name, bool enabled)
{
    if (const auto input = findInput(name))
        input->enabled = enabled;
}

void VirtualMidiBus::setInputPacing(const juce::String& name, std::chrono::microseconds perByte)
{
    if (const auto input = findInput(name))
        input->microsPerByte = perByte.count();
}

void VirtualMidiBus::send(const juce::String& inputName, const juce::MidiMessage& message,
                          std::chrono::milliseconds delay)
{
    const auto input = findInput(inputName);
    jassert(input != nullptr);
    if (input == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock(input->mutex);
        input->queue.push_back({message, Clock::now() + delay});
    }
    input->changed.notify_all();
}

void VirtualMidiBus::send(const juce::String& inputName, const Bytes& message, std::chrono::milliseconds delay)
{
    send(inputName, juce::MidiMessage(message.data(), (int)message.size()), delay);
}

bool VirtualMidiBus::waitUntilDelivered(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;

    // A callback on one input may queue on another that was already found idle: go round
    // until one pass finds every input idle without waiting.
    for (bool waited = true; waited;)
    {
        waited = false;
        std::vector<std::shared_ptr<Input>> snapshot;
        {
            const std::lock_guard<std::mutex> lock(portsMutex);
            snapshot = inputs;
        }

        for (const auto& input : snapshot)
        {
            std::unique_lock<std::mutex> lock(input->mutex);
            const auto idle = [&] { return input->stopping || (input->queue.empty() && !input->delivering); };
            if (idle())
                continue;
            waited = true;
            if (!input->changed.wait_until(lock, deadline, idle))
                return false;
        }
    }
    return true;
}

void VirtualMidiBus::deliverLoop(Input& input)
{
    std::unique_lock<std::mutex> lock(input.mutex);

    for (;;)
    {
        input.changed.wait(lock, [&] { return input.stopping || !input.queue.empty(); });
        if (input.stopping)
            return;

        // The wire carries one message after the other, each taking its bytes' time.
        auto& next = input.queue.front();
        const auto wireTime = std::chrono::microseconds(input.microsPerByte * next.message.getRawDataSize());
        const auto due = std::max(next.notBefore, input.wireFreeAt) + wireTime;
        input.wireFreeAt = due;

        if (input.changed.wait_until(lock, due, [&] { return input.stopping; }))
            return;

        const auto message = input.queue.front().message;
        input.queue.pop_front();
        input.delivering = true;
        lock.unlock();

        deliver(input, message);

        lock.lock();
        input.delivering = false;
        input.changed.notify_all();
    }
}

void VirtualMidiBus::deliver(Input& input, const juce::MidiMessage& message)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);

    if (!input.enabled || input.failed)
        return;

    try
    {
        if (deliveryObserver)
            deliveryObserver(input.name, message);

        // By index: a callback may unregister itself (or another) while we are here.
        for (std::size_t i = 0; i < registrations.size(); ++i)
        {
            const auto registration = registrations[i];
            if (registration.name.isEmpty() || registration.name == input.name)
                registration.callback->handleIncomingMidiMessage(nullptr, message);
        }
    }
    catch (...)
    {
        input.failed = true;
        ADD_FAILURE() << "An exception escaped the MIDI callback on \"" << input.name
                      << "\"; that port delivers nothing more";
    }
}

void VirtualMidiBus::setDeliveryObserver(DeliveryObserver observer)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    deliveryObserver = std::move(observer);
}

void VirtualMidiBus::addInputCallback(const juce::String& name, juce::MidiInputCallback* callback, const void* owner)
{
    // Like JUCE's device manager: an input that is not enabled takes no callback.
    if (callback == nullptr || (name.isNotEmpty() && !isInputEnabled(name)))
        return;

    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    for (const auto& registration : registrations)
        if (registration.name == name && registration.callback == callback)
            return;
    registrations.push_back({name, callback, owner});
}

void VirtualMidiBus::removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& registration)
                                       { return registration.name == name && registration.callback == callback; }),
                        registrations.end());
}

void VirtualMidiBus::removeCallbacksOf(const void* owner)
{
    const std::lock_guard<std::recursive_mutex> lock(callbackLock);
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& registration) { return registration.owner == owner; }),
                        registrations.end());
}

void VirtualMidiBus::setOutputFailsToOpen(const juce::String& name, bool fails)
{
    if (const auto output = findOutput(name))
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        output->failsToOpen = fails;
    }
}

void VirtualMidiBus::setOutputListener(const juce::String& name, OutputListener listener)
{
    const auto output = findOutput(name);
    if (output == nullptr && listener != nullptr)
        ADD_FAILURE() << "No output port \"" << name << "\" to listen on; add it first";
    if (output != nullptr)
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        output->listener = std::move(listener);
    }
}

std::unique_ptr<MidiOutputPort> VirtualMidiBus::openOutput(const juce::String& name)
{
    const auto output = findOutput(name);
    if (output == nullptr)
        return nullptr;

    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        if (output->failsToOpen)
            return nullptr;
    }
    return std::make_unique<OutputPort>(output);
}

int VirtualMidiBus::getOpenCount(const juce::String& name) const
{
    const auto output = findOutput(name);
    if (output == nullptr)
        return 0;
    const std::lock_guard<std::mutex> lock(output->mutex);
    return output->openCount;
}

std::vector<VirtualMidiBus::Bytes> VirtualMidiBus::getSent(const juce::String& name) const
{
    const auto output = findOutput(name);
    if (output == nullptr)
        return {};
    const std::lock_guard<std::mutex> lock(output->mutex);
    return output->sent;
}

bool VirtualMidiBus::waitForSent(const juce::String& name, std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto output = findOutput(name);
    if (output == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(output->mutex);
    return output->changed.wait_for(lock, timeout, [&] { return output->sent.size() >= count; });
}

void VirtualMidiBus::clearSent(const juce::String& name)
{
    if (const auto output = findOutput(name))
    {
        const std::lock_guard<std::mutex> lock(output->mutex);
        output->sent.clear();
    }
}

//==============================================================================
VirtualMidiPorts::VirtualMidiPorts(VirtualMidiBus& midiBus) : bus(midiBus) {}

VirtualMidiPorts::~VirtualMidiPorts()
{
    bus.removeCallbacksOf(this);
    for (const auto& name : inputsEnabledHere)
        bus.setInputEnabled(name, false);
}

juce::StringArray VirtualMidiPorts::getInputNames()
{
    return bus.getInputNames();
}

juce::StringArray VirtualMidiPorts::getOutputNames()
{
    return bus.getOutputNames();
}

bool VirtualMidiPorts::isInputEnabled(const juce::String& name)
{
    return bus.isInputEnabled(name);
}

void VirtualMidiPorts::setInputEnabled(const juce::String& name, bool enabled)
{
    const bool wasEnabled = bus.isInputEnabled(name);
    bus.setInputEnabled(name, enabled);

    if (enabled && !wasEnabled && bus.isInputEnabled(name))
        inputsEnabledHere.addIfNotAlreadyThere(name);
    else if (!enabled)
        inputsEnabledHere.removeString(name);
}

void VirtualMidiPorts::addInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    bus.addInputCallback(name, callback, this);
}

void VirtualMidiPorts::removeInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    bus.removeInputCallback(name, callback);
}

std::unique_ptr<MidiOutputPort> VirtualMidiPorts::openOutput(int index)
{
    const auto names = bus.getOutputNames();
    if (!juce::isPositiveAndBelow(index, names.size()))
        return nullptr;
    return bus.openOutput(names[index]);
}
