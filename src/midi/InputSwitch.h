// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionClock.h"
#include "MidiPorts.h"

#include <functional>
#include <memory>

namespace pentrix::midi
{
/** The one input a callback listens on, switched so that JUCE's ALSA input thread keeps running.

    JUCE's ALSA client has one input thread for all inputs: it stops when the last input is
    disabled, which takes it up to its 100 ms poll, and an input enabled meanwhile does not start
    it again, so that input stays deaf. An input is opened afresh (disabled and enabled again, so
    that a port that exited and started again under its identifier is subscribed anew) with another
    listed input enabled across the swap; with none to bridge, or when the port layer itself
    disabled the last input (lookAtInputs tells), the new one is enabled once the thread has had
    time to end. The input listened to before, whether its port went or another was chosen, stays
    enabled until its successor is and is then disabled: JUCE's one parser for every enabled input
    would drop a SysEx in pieces when another input brings a status byte between them.

    Message thread only; the callback is registered and taken back outside any lock of ours. */
class InputSwitch
{
public:
    enum class Result
    {
        subscribed,
        deferred, // until the input thread has wound down; then `whenDeferredDone` is told
        failed
    };

    /** JUCE's input thread takes up to 100 ms to end; this leaves it room. */
    static constexpr juce::uint32 windDownMillis = 250;

    /** All must outlive it. `whenDeferredDone` is called with the result of a deferred open. */
    InputSwitch(MidiPorts& ports, ConnectionClock& clock, juce::MidiInputCallback& callback,
                std::function<void(Result)> whenDeferredDone);
    /** Takes back the registration, waiting for a running callback. */
    ~InputSwitch();

    /** The port layer's inputs now, noting a lone disable it makes of an input whose port went. */
    juce::Array<juce::MidiDeviceInfo> lookAtInputs();

    Result open(const juce::String& identifier);
    /** Takes back the registration, waiting for a running callback; cancels a deferred open. */
    void close();
    /** The input's port went: closed, and left enabled until a successor is. */
    void lose(const juce::String& identifier);

    bool isDeferred() const { return deferred; }

private:
    bool anotherEnabled(const juce::String& besides);
    void noteLoneDisable();
    void finishDeferred(std::uint64_t token);

    MidiPorts& ports;
    ConnectionClock& clock;
    juce::MidiInputCallback& callback;
    std::function<void(Result)> whenDeferredDone;

    juce::Array<juce::MidiDeviceInfo> listed;
    // The identifier the callback is registered under; empty while there is none.
    juce::String registered;
    // The input listened to before, disabled once its successor is enabled.
    juce::String previous;
    juce::String pending;
    juce::uint32 lastLoneDisableAt = 0;
    bool loneDisableSeen = false;
    bool deferred = false;
    std::uint64_t deferredToken = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
} // namespace pentrix::midi
