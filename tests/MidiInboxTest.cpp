// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiInbox.h"
#include "EditorProtocol.h"
#include "PanelRig.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;

namespace
{
using Bytes = SysexCodec::Bytes;
using Update = MidiInbox::Update;

// Checks that MidiInbox carries decoded dumps from a sending thread to the message thread, and
// that it drops queued ones a later dump would overwrite. The helpers build dumps that differ by
// preset index and channel, decode them into updates, and replay updates onto the default presets.
// Collector ties an inbox to a list, so a test posts bytes, lets the inbox deliver, and compares
// what arrived with what was posted. Two measures are used: the exact list of updates handled, and
// the final presets, which must come out the same as if nothing had been dropped.
Update decoded(const Bytes& dump)
{
    return EditorProtocol::decodeDump(dump.data(), dump.size());
}

std::vector<Update> decoded(const std::vector<Bytes>& dumps)
{
    std::vector<Update> updates;
    for (const auto& dump : dumps)
        updates.push_back(decoded(dump));
    return updates;
}

// A full preset whose buttons, numbered from 1, differ between dumps by channel alone, so the
// channel tells two dumps for the same index apart.
Bytes presetDump(int index, int channel)
{
    Preset preset;
    for (int button = 1; button <= SysexCodec::numButtons; ++button)
        preset.buttons.add(ButtonMapping {button, channel, button});
    return PresetDumps::encodePresetDump(preset, index);
}

juce::Array<Preset> presetsOnChannel(int channel)
{
    auto presets = fixtures::defaultPresets();
    for (auto& preset : presets)
        for (auto& button : preset.buttons)
            button.ch = channel;
    return presets;
}

Bytes allPresetsDump(int channel)
{
    return PresetDumps::encodeAllPresetsDump(presetsOnChannel(channel));
}

Bytes configDump(int channel)
{
    return PresetDumps::encodeConfigDump(presetsOnChannel(channel));
}

/** What the records hold after applying `updates` in order, as the panel applies them. */
juce::Array<Preset> applied(const std::vector<Update>& updates)
{
    // Every replay starts from the same defaults, so two lists of updates can be compared by their
    // outcome even when their lengths differ.
    auto presets = fixtures::defaultPresets();
    for (const auto& update : updates)
        PresetDumps::storeValues(update.values, presets);
    return presets;
}

// The inbox's handler captures this, so a Collector must stay where it was built. The list is
// declared before the inbox and therefore outlives it on destruction.
struct Collector
{
    std::vector<Update> received;
    MidiInbox inbox {[this](const Update& update) { received.push_back(update); }};

    void post(const Bytes& bytes) { inbox.post(decoded(bytes)); }
};
} // namespace

TEST(MidiInbox, DeliversOnTheMessageThreadInArrivalOrderWithoutTheSenderWaiting)
{
    std::vector<Update> received;
    // The test's own thread is the one that runs the dispatch loop below, so it is the thread the
    // handler must run on.
    const auto messageThread = std::this_thread::get_id();
    MidiInbox inbox(
        [&](const Update& update)
        {
            EXPECT_EQ(std::this_thread::get_id(), messageThread);
            received.push_back(update);
        });

    // The message thread is busy (it is in this test) while the sender posts.
    std::thread sender(
        [&inbox]
        {
            for (int index = 0; index < SysexCodec::numPresets; ++index)
            {
                inbox.post(decoded(presetDump(index, index + 1)));
            }
        });
    sender.join();
    // No dispatch loop has run yet, so anything in the list here would have been handled on the
    // sender's thread.
    EXPECT_TRUE(received.empty());

    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    // Each dump is for a different preset, so none replaces another and all nine must arrive.
    ASSERT_EQ(received.size(), 9u);
    for (int index = 0; index < SysexCodec::numPresets; ++index)
        EXPECT_TRUE(received[static_cast<std::size_t>(index)] == decoded(presetDump(index, index + 1)));
}

TEST(MidiInbox, WhatIsPendingWhenTheReceiverGoesIsNeverHandled)
{
    int handled = 0;
    {
        MidiInbox inbox([&handled](const Update&) { ++handled; });
        inbox.post(decoded(allPresetsDump(3)));
    }
    // The loop runs after the inbox is gone, which gives a delivery still queued for it the chance
    // to fire and be counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(handled, 0);
}

struct SupersedeCase
{
    // Becomes part of the test's name, so it must be unique among the cases and hold no spaces or
    // punctuation.
    const char* name;
    std::vector<Bytes> posted;
    std::vector<Bytes> handled;
};

class MidiInboxQueue : public ::testing::TestWithParam<SupersedeCase>
{
};

TEST_P(MidiInboxQueue, KeepsOnlyWhatTheLastDumpsWouldNotOverwrite)
{
    Collector collector;
    for (const auto& bytes : GetParam().posted)
        collector.post(bytes);
    // Delivers on this thread at once, so the cases need no dispatch loop and no waiting time.
    collector.inbox.deliverNow();

    EXPECT_TRUE(collector.received == decoded(GetParam().handled));
    // Dropping must not change the outcome. With presets 2, 5, 2 posted on channels 1, 2, 3, only
    // 5 and the second 2 are handled, yet preset 2 ends on channel 3 either way.
    EXPECT_TRUE(samePresets(applied(collector.received), applied(decoded(GetParam().posted))));
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiInboxQueue,
                         ::testing::Values(SupersedeCase {"PresetDumpsForDifferentPresetsKeepTheirOrder",
                                                          {presetDump(4, 1), presetDump(0, 2), presetDump(8, 3)},
                                                          {presetDump(4, 1), presetDump(0, 2), presetDump(8, 3)}},
                                           SupersedeCase {"ALaterPresetDumpReplacesAQueuedOneForTheSamePreset",
                                                          {presetDump(2, 1), presetDump(5, 2), presetDump(2, 3)},
                                                          {presetDump(5, 2), presetDump(2, 3)}},
                                           SupersedeCase {"AnAllPresetsDumpDropsEverythingBeforeIt",
                                                          {presetDump(2, 1), configDump(4), presetDump(5, 2),
                                                           allPresetsDump(7), presetDump(1, 9)},
                                                          {allPresetsDump(7), presetDump(1, 9)}},
                                           SupersedeCase {"AConfigDumpDropsEverythingBeforeIt",
                                                          {allPresetsDump(7), presetDump(3, 2), configDump(5)},
                                                          {configDump(5)}},
                                           SupersedeCase {"MessagesThatWriteNothingAreNotQueued",
                                                          {presetDump(9, 1), SysexCodec::probeReply(),
                                                           Bytes {0x90, 0x3c, 0x40}, presetDump(0, 4)},
                                                          {presetDump(0, 4)}}),
                         [](const ::testing::TestParamInfo<SupersedeCase>& param)
                         { return std::string(param.param.name); });

TEST(MidiInbox, AFloodWhileTheMessageThreadIsBusyLeavesAtMostOneDumpPerPresetAndTheLastState)
{
    // Twenty thousand dumps of all three kinds arrive while the message thread is away.
    std::vector<Bytes> flood;
    // The fixed seed gives the same flood in each run, so a failure can be repeated.
    juce::Random random(13);
    for (int i = 0; i < 20000; ++i)
    {
        const int channel = 1 + random.nextInt(16);
        // One dump in ten rewrites all presets in each of the two forms; the other eight are for a
        // single preset from 0 to 8.
        switch (random.nextInt(10))
        {
            case 0:
                flood.push_back(allPresetsDump(channel));
                break;
            case 1:
                flood.push_back(configDump(channel));
                break;
            default:
                flood.push_back(presetDump(random.nextInt(9), channel));
                break;
        }
    }

    Collector collector;
    std::thread sender(
        [&]
        {
            for (const auto& dump : flood)
                collector.post(dump);
        });
    // After the join only this thread touches the list, which the handler fills during the loop
    // below.
    sender.join();

    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // A dump of all presets clears what is before it and a preset dump replaces its own
    // predecessor, so at most one of the former and nine of the latter can be left.
    EXPECT_LE(collector.received.size(), MidiInbox::maxPending);
    EXPECT_TRUE(samePresets(applied(collector.received), applied(decoded(flood))));
}
