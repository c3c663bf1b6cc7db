// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MidiPorts.h"

#include <functional>
#include <mutex>

namespace pentrix::midi
{
/** The open output port, shared by the message thread, which replaces it, and the MIDI input
    thread, which acknowledges on it: a send and a replacement never overlap, and nothing is
    ever sent on a port that has been released. */
class GuardedMidiOutput
{
public:
    GuardedMidiOutput() = default;
    ~GuardedMidiOutput();

    /** Takes `port` (which may be empty) in place of the open one, which is closed after the lock
        is let go. The new port is opened by the caller, also outside the lock. */
    void reset(std::unique_ptr<MidiOutputPort> port = nullptr);
    /** The same, running `alsoUnderLock` in the same hold, so that state kept with the port
        changes with it. */
    void reset(std::unique_ptr<MidiOutputPort> port, const std::function<void()>& alsoUnderLock);

    bool isOpen() const;

    /** Sends if a port is open; returns whether it was. */
    bool send(const juce::MidiMessage& message);
    bool send(const void* bytes, int size);

    /** Runs `use` with the open port under the lock, if one is open; returns whether it was. */
    template <typename Use> bool withPort(Use&& use)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (port == nullptr)
            return false;
        use(*port);
        return true;
    }

    /** Runs `use` with the open port, or nullptr, under the lock. */
    template <typename Use> auto withLock(Use&& use)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return use(port.get());
    }

private:
    mutable std::mutex mutex;
    std::unique_ptr<MidiOutputPort> port;

    JUCE_DECLARE_NON_COPYABLE(GuardedMidiOutput)
};
} // namespace pentrix::midi
