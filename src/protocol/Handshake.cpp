// SPDX-License-Identifier: GPL-3.0-or-later
#include "Handshake.h"

namespace pentrix::protocol
{
void Handshake::turnInactive()
{
    ++generationCount;
    active = false;
    answered = false;
}

void Handshake::outputChanged()
{
    // Probes already out stay queued under the old number, which is how replyArrived tells a late
    // answer to one of them from an answer on this output.
    ++output;
    answered = false;
}

void Handshake::probed(std::uint32_t at)
{
    turnInactive();
    lastProbeAt = at;
    outstanding.push_back({output, at});
}

void Handshake::restarted()
{
    turnInactive();
}

void Handshake::forget()
{
    turnInactive();
    outstanding.clear();
}

Handshake::Verdict Handshake::replyArrived(std::uint32_t at, bool outputOpen)
{
    // Unsigned subtraction survives the clock's wrap: sent at 0xFFFFFF00 and answered at 0x100
    // gives 512 ms, still in time. At exactly 2000 ms a Probe has expired.
    while (!outstanding.empty() && at - outstanding.front().sentAt >= answerMillis)
        outstanding.pop_front();

    if (!outstanding.empty() && outstanding.front().output != output)
    {
        outstanding.pop_front();
        return Verdict::probeAgain;
    }

    acceptedAnswer = outputOpen && !outstanding.empty();
    outstanding.clear();
    return Verdict::accept;
}

void Handshake::connect()
{
    active = true;
    // A repeated reply, with nothing outstanding, keeps what the first one told.
    if (acceptedAnswer)
        answered = true;
}
} // namespace pentrix::protocol
