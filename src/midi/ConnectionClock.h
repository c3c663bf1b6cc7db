// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace pentrix::midi
{
/** Time as the connection sees it, so that its tests need no real waits. */
class ConnectionClock
{
public:
    virtual ~ConnectionClock() = default;

    /** Milliseconds since some fixed moment, from any thread; wraps as
        juce::Time::getMillisecondCounter does. */
    virtual juce::uint32 now() = 0;

    /** Calls `tick` on the message thread every `intervalMillis` from now on, in place of what was
        set before; an interval of 0 stops it. */
    virtual void callEvery(int intervalMillis, std::function<void()> tick) = 0;

    /** Calls `then` once on the message thread, `delayMillis` from now. */
    virtual void callAfter(int delayMillis, std::function<void()> then) = 0;
};

/** juce::Time's millisecond counter and a juce::Timer. */
std::unique_ptr<ConnectionClock> makeSystemClock();
} // namespace pentrix::midi
