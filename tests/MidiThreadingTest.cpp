// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuardedMidiOutput.h"
#include "MidiInbox.h"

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

TEST(MidiInbox, DeliversOnTheMessageThreadInArrivalOrderWithoutTheSenderWaiting)
{
    std::vector<MidiInbox::Bytes> received;
    const auto messageThread = std::this_thread::get_id();
    MidiInbox inbox(
        [&](const MidiInbox::Bytes& bytes)
        {
            EXPECT_EQ(std::this_thread::get_id(), messageThread);
            received.push_back(bytes);
        });

    // The message thread is busy (it is in this test) while the sender posts everything.
    std::thread sender(
        [&inbox]
        {
            for (int i = 0; i < 5000; ++i)
            {
                const std::uint8_t bytes[] {0xf0, static_cast<std::uint8_t>(i & 0x7f),
                                            static_cast<std::uint8_t>((i >> 7) & 0x7f), 0xf7};
                inbox.post(bytes, sizeof(bytes));
            }
        });
    sender.join();
    EXPECT_TRUE(received.empty());

    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    ASSERT_EQ(received.size(), 5000u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)][1] | (received[static_cast<std::size_t>(i)][2] << 7), i);
}

TEST(MidiInbox, WhatIsPendingWhenTheReceiverGoesIsNeverHandled)
{
    int handled = 0;
    {
        MidiInbox inbox([&handled](const MidiInbox::Bytes&) { ++handled; });
        const std::uint8_t bytes[] {0xf0, 0x01, 0xf7};
        inbox.post(bytes, sizeof(bytes));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(handled, 0);
}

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
