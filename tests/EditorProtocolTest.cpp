// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorProtocol.h"
#include "PresetFixtures.h"
#include "PresetStoreProbe.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

// Each message the editor can receive, what it sends back in order, whether the module counts as
// connected, and the values it hands to the preset store.

namespace
{
using Bytes = SysexCodec::Bytes;

juce::String hexList(const std::vector<Bytes>& messages)
{
    juce::StringArray texts;
    for (const auto& message : messages)
        texts.add(fixtures::hex(message));
    return texts.joinIntoString(" | ");
}

/** The store's records after the update, starting from the defaults. */
juce::Array<Preset> afterUpdate(const EditorProtocol::DumpUpdate& update)
{
    auto presets = fixtures::defaultPresets();
    PresetDumps::storeValues(update.values, presets);
    return presets;
}
} // namespace

TEST(EditorProtocol, AnswersEachMessageOnceWithItsRepliesAndUpdate)
{
    juce::Random random(71);
    const auto fromModule = fixtures::randomPresets(random, 1, 127);
    auto withPreset5 = fixtures::defaultPresets();
    withPreset5.set(4, fromModule[4]);

    auto shuffled = PresetDumps::encodeConfigDump(fromModule);
    shuffled[1] = 0x0b; // preset 1's first triplet names button 11: that triplet alone is dropped
    auto expectedShuffled = fromModule;
    expectedShuffled.getReference(0).buttons.getReference(0) = fixtures::defaultPresets()[0].buttons[0];

    auto outOfRange = PresetDumps::encodePresetDump(fromModule[0], 0);
    outOfRange[4] = 0x09;
    auto otherHeader = PresetDumps::encodePresetDump(fromModule[0], 0);
    otherHeader[2] = 0x02;
    auto otherReply = SysexCodec::probeReply();
    otherReply[4] = 0x02;

    struct Case
    {
        const char* name;
        Bytes in;
        const char* out;
        bool connects;
        juce::Array<Preset> stored; // the defaults when the message changes nothing
    };
    const auto defaults = fixtures::defaultPresets();
    const Case cases[] = {
        {"ProbeReply", SysexCodec::probeReply(), "F0 7D 50 21 F7 | F0 64 01 0B F7", true, defaults},
        {"AllPresetsDump", PresetDumps::encodeAllPresetsDump(fromModule, 0x01, 0x02, 0x03), "F0 65 55 55 F7", false,
         fromModule},
        {"ConfigDump", PresetDumps::encodeConfigDump(fromModule), "", false, fromModule},
        {"ConfigDump naming button 11", shuffled, "", false, expectedShuffled},
        {"PresetDump for preset 5", PresetDumps::encodePresetDump(fromModule[4], 4), "F0 65 44 44 F7", false,
         withPreset5},
        {"PresetDump for index 9", outOfRange, "F0 65 44 44 F7", false, defaults},
        {"26 bytes with another header", otherHeader, "", false, defaults},
        {"7 bytes with another version", otherReply, "", false, defaults},
        {"Probe echoed", SysexCodec::probe(), "", false, defaults},
        {"RequestPreset echoed", SysexCodec::requestPreset(2), "", false, defaults},
        {"note on", {0x90, 0x40, 0x7f}, "", false, defaults},
        {"empty", {}, "", false, defaults},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto response = EditorProtocol::respond(c.in.data(), c.in.size());
        EXPECT_EQ(hexList(response.replies), c.out);
        EXPECT_EQ(response.connects, c.connects);
        EXPECT_EQ(storeprobe::describe(afterUpdate(EditorProtocol::decodeDump(c.in.data(), response.kind))),
                  storeprobe::describe(c.stored));
    }

    // The acknowledgement of the handshake goes out before the connection counts as active, the
    // request for the presets after.
    const auto handshake = EditorProtocol::respond(SysexCodec::probeReply().data(), 7);
    EXPECT_EQ(handshake.repliesBeforeConnecting, 1u);
}

TEST(EditorProtocol, UpdatesMergedWhileWaitingRenumberOnlyTheirPresetsButtons)
{
    // Three PresetDumps where two may wait: the first two become one.
    std::vector<EditorProtocol::DumpUpdate> pending;
    for (int p : {0, 1, 2})
    {
        const auto dump = PresetDumps::encodePresetDump(fixtures::defaultPresets()[p], p);
        EditorProtocol::enqueue(pending, EditorProtocol::decodeDump(dump.data(), dump.size()), 2);
    }
    ASSERT_EQ(pending.size(), 2u);

    // Presets from a file with Button texts of their own: a dump of a preset numbers that one's.
    PresetStore store;
    PresetDocument::FileContents contents {fixtures::defaultPresets(), {}};
    for (auto& texts : contents.buttonTexts)
        texts.fill("pad");
    store.load(contents);
    for (const auto& update : pending)
        store.applyDump(update);

    for (int preset = 1; preset <= SysexCodec::numPresets; ++preset)
    {
        store.showPreset(preset);
        EXPECT_EQ(store.getShownTexts()[9], juce::String(preset <= 3 ? "10" : "pad")) << "preset " << preset;
    }
}
