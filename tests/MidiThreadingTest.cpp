#include "GuardedMidiOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
