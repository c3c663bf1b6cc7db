// SPDX-License-Identifier: GPL-3.0-or-later
#include "Handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pentrix::protocol;

// The handshake alone, over scripted events: no ports, no threads, no framework.

namespace
{
struct Event
{
    enum class What
    {
        probe,         // a Probe on the open output at `at`
        switchOutput,  // another output (or none) is open from now on
        restart,       // a port change with nothing probed
        lose,          // a chosen port went
        reply,         // a ProbeReply at `at`, with an output open
        replyNoOutput, // the same with none open
    };
    What what;
    std::uint32_t at = 0;
};

using What = Event::What;

struct Expected
{
    // One letter per reply: 'a' accepted, 'p' probe again.
    std::string verdicts;
    bool active;
    bool answeredOnOutput;
};

struct Case
{
    const char* name;
    std::vector<Event> events;
    Expected expected;
};

Expected run(const std::vector<Event>& events)
{
    Handshake handshake;
    Expected seen {{}, false, false};
    for (const auto& event : events)
        switch (event.what)
        {
            case What::probe:
                handshake.probed(event.at);
                break;
            case What::switchOutput:
                handshake.outputChanged();
                break;
            case What::restart:
                handshake.restarted();
                break;
            case What::lose:
                handshake.forget();
                break;
            case What::reply:
            case What::replyNoOutput:
            {
                const auto verdict = handshake.replyArrived(event.at, event.what == What::reply);
                seen.verdicts += verdict == Handshake::Verdict::accept ? 'a' : 'p';
                if (verdict == Handshake::Verdict::accept)
                    handshake.connect();
                break;
            }
        }
    seen.active = handshake.isActive();
    seen.answeredOnOutput = handshake.answeredOnOutput();
    return seen;
}
} // namespace

TEST(Handshake, RepliesAreJudgedByTheProbesOutstandingAndTheOutputTheyWentTo)
{
    constexpr auto late = Handshake::answerMillis;
    const Case cases[] = {
        {"answered in time", {{What::probe, 0}, {What::reply, 100}}, {"a", true, true}},
        {"answered just before the time is up", {{What::probe, 0}, {What::reply, late - 1}}, {"a", true, true}},
        {"answered late: the badge follows, the output is not known to reach it",
         {{What::probe, 0}, {What::reply, late}},
         {"a", true, false}},
        {"a reply with nothing sent (a module announcing itself)", {{What::reply, 5}}, {"a", true, false}},
        {"a reply while no output is open", {{What::probe, 0}, {What::replyNoOutput, 10}}, {"a", true, false}},
        {"the answer for an output left behind, then the open one's",
         {{What::probe, 0}, {What::switchOutput}, {What::probe, 10}, {What::reply, 20}, {What::reply, 30}},
         {"pa", true, true}},
        {"the answer for an output left behind, nothing sent on the new one",
         {{What::probe, 0}, {What::switchOutput}, {What::restart}, {What::reply, 20}},
         {"p", false, false}},
        {"the old output's Probe expired: its late answer is taken, as the module's",
         {{What::probe, 0}, {What::switchOutput}, {What::reply, late + 1}},
         {"a", true, false}},
        {"two Probes on one output: the first answer is taken, the second repeats it",
         {{What::probe, 0}, {What::probe, 10}, {What::reply, 20}, {What::reply, 30}},
         {"aa", true, true}},
        {"a port lost: nothing outstanding is answered",
         {{What::probe, 0}, {What::lose}, {What::reply, 10}},
         {"a", true, false}},
        {"a probe after an answer turns inactive until the next",
         {{What::probe, 0}, {What::reply, 10}, {What::probe, 20}},
         {"a", false, false}},
        {"the output changed after an answer",
         {{What::probe, 0}, {What::reply, 10}, {What::switchOutput}},
         {"a", true, false}},
        // Outputs switched faster than the module answers: the module's port (m) and another (o) in
        // turn. Each reply is judged against the oldest Probe, one for an output left behind,
        // until the module's answer to a Probe asked again meets one sent where it is now.
        {"switches faster than the answers, a module that answers every Probe on its port",
         {{What::probe, 0},
          {What::switchOutput},
          {What::probe, 1},
          {What::switchOutput},
          {What::probe, 2},
          {What::switchOutput},
          {What::probe, 3},
          {What::switchOutput},
          {What::probe, 4},
          {What::reply, 10},
          {What::probe, 10}, // m at 0
          {What::reply, 11},
          {What::probe, 11}, // m at 2
          {What::reply, 12},
          {What::probe, 12}, // m at 4
          {What::reply, 13},
          {What::probe, 13},  // m at 10
          {What::reply, 14}}, // m at 11
         {"ppppa", true, true}},
        {"the same switches, and a module that stops answering after one reply",
         {{What::probe, 0},
          {What::switchOutput},
          {What::probe, 1},
          {What::switchOutput},
          {What::probe, 2},
          {What::reply, 10},
          {What::probe, 10}},
         {"p", false, false}},
        {"the clock wraps between the Probe and its answer",
         {{What::probe, 0xFFFFFF00u}, {What::reply, 0x100}},
         {"a", true, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto seen = run(c.events);
        EXPECT_EQ(seen.verdicts, c.expected.verdicts);
        EXPECT_EQ(seen.active, c.expected.active);
        EXPECT_EQ(seen.answeredOnOutput, c.expected.answeredOnOutput);
    }
}

TEST(Handshake, WaitsForAnAnswerForTwoSecondsAfterEachProbe)
{
    Handshake handshake;
    const auto generation = handshake.generation();
    handshake.probed(1000);
    EXPECT_GT(handshake.generation(), generation);
    EXPECT_TRUE(handshake.isWaiting(1000 + Handshake::answerMillis - 1));
    EXPECT_FALSE(handshake.isWaiting(1000 + Handshake::answerMillis));
}
