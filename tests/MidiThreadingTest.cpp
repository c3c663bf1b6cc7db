// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuardedMidiOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace pentrix::midi;

namespace
{
// Counts what it is sent; notes a send that arrives after it was released.
struct CountingPort : MidiOutputPort
{
    explicit CountingPort(std::atomic<int>& sentTo, std::atomic<bool>& alive) : sent(sentTo), isAlive(alive)
    {
        isAlive = true;
    }
    ~CountingPort() override { isAlive = false; }
    void sendMessageNow(const juce::MidiMessage&) override
    {
        EXPECT_TRUE(isAlive.load());
        ++sent;
    }
    std::atomic<int>& sent;
    std::atomic<bool>& isAlive;
};
} // namespace

TEST(GuardedMidiOutput, NeverSendsOnAReleasedPortWhileAnotherThreadReplacesIt)
{
    std::atomic<int> sent {0};
    std::atomic<bool> firstAlive {false}, secondAlive {false};
    GuardedMidiOutput output;
    EXPECT_FALSE(output.send(juce::MidiMessage::noteOn(1, 60, 0.5f)));

    std::atomic<bool> stop {false};
    std::thread acknowledger(
        [&]
        {
            while (!stop)
                output.send(juce::MidiMessage::noteOn(1, 60, 0.5f));
        });

    // Keep replacing until the other thread has sent plenty through the replacements.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 2000 || (sent < 200 && std::chrono::steady_clock::now() < deadline); ++i)
    {
        if (i % 2 == 0)
            output.reset(std::make_unique<CountingPort>(sent, firstAlive));
        else
            output.reset(std::make_unique<CountingPort>(sent, secondAlive));
        if (i % 3 == 0)
            output.reset();
    }
    stop = true;
    acknowledger.join();

    EXPECT_GE(sent.load(), 200);
    output.reset();
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(firstAlive || secondAlive);
}

TEST(GuardedMidiOutput, ReleasesTheOldPortWithItsLockFree)
{
    // Closing a port takes the MIDI client's lock, which the input thread holds while it waits for
    // ours to acknowledge: the old port must go only once our lock is let go.
    GuardedMidiOutput output;
    std::vector<std::thread> senders;

    struct ProbingPort : MidiOutputPort
    {
        ProbingPort(GuardedMidiOutput& guardToUse, std::vector<std::thread>& sendersToUse)
            : guard(guardToUse), senders(sendersToUse)
        {
        }
        ~ProbingPort() override
        {
            auto done = std::make_shared<std::promise<void>>();
            auto sent = done->get_future();
            senders.emplace_back(
                [this, done]
                {
                    guard.send(juce::MidiMessage(0xf8));
                    done->set_value();
                });
            EXPECT_EQ(sent.wait_for(std::chrono::seconds(2)), std::future_status::ready)
                << "the port was destroyed under the lock that a send needs";
        }
        void sendMessageNow(const juce::MidiMessage&) override {}

        GuardedMidiOutput& guard;
        std::vector<std::thread>& senders;
    };

    output.reset(std::make_unique<ProbingPort>(output, senders));
    output.reset(std::make_unique<ProbingPort>(output, senders));
    output.reset();
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(senders.size(), 2u);
}
