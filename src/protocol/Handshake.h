// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

namespace pentrix::protocol
{
/** The editor's side of the handshake over time. A ProbeReply carries no token, so the Probes
    still unanswered are kept in the order they went out, each with the output it went to, and a
    reply answers the oldest that has not expired. A reply to a Probe sent to an output left behind
    is not taken: the open output is asked again. Any other reply is taken; once one is, the rest
    outstanding are forgotten, as their answers would only repeat it.

    The badge follows every reply taken. What is sent on the output reaches the module only when
    the reply answered a Probe sent there, which answeredOnOutput tells.

    Times are milliseconds from any fixed moment and may wrap. Not locked: its owner keeps it under
    the lock of the output port; isActive, answeredOnOutput and generation may be read anywhere. */
class Handshake
{
public:
    static constexpr std::uint32_t answerMillis = 2000;

    enum class Verdict
    {
        accept,    // send the replies; active once the ones before connecting went out
        probeAgain // the answer to a Probe on an output left behind: send nothing, probe the open one
    };

    /** Another output is open now, or none: replies to Probes sent before belong to the old one. */
    void outputChanged();
    /** A Probe went out on the open output at `at`. */
    void probed(std::uint32_t at);
    /** A port changed with no Probe sent (none can be heard yet): inactive. */
    void restarted();
    /** A chosen port is gone: nothing outstanding can be answered any more. */
    void forget();

    /** A ProbeReply arrived at `at`; `outputOpen` whether an output is open. */
    Verdict replyArrived(std::uint32_t at, bool outputOpen);
    /** After an accepted reply, once the replies before connecting are out. */
    void connect();

    bool isActive() const { return active.load(); }
    bool answeredOnOutput() const { return answered.load(); }
    /** Bumped by every Probe and every port change. */
    std::uint64_t generation() const { return generationCount.load(); }
    /** A Probe went out less than answerMillis before `now`. */
    bool isWaiting(std::uint32_t now) const { return now - lastProbeAt.load() < answerMillis; }

private:
    struct Outstanding
    {
        std::uint64_t output;
        std::uint32_t sentAt;
    };

    void turnInactive();

    std::uint64_t output = 0;
    std::deque<Outstanding> outstanding;
    bool acceptedAnswer = false;
    std::atomic<std::uint64_t> generationCount {0};
    std::atomic<std::uint32_t> lastProbeAt {0};
    std::atomic<bool> active {false};
    std::atomic<bool> answered {false};
};
} // namespace pentrix::protocol
