// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatedModule.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::sim;

using SysexCodec::Bytes;
using SysexCodec::Kind;

namespace
{
/** Presets unlike the defaults, so that a dump of the wrong records cannot pass. */
juce::Array<Preset> distinctPresets()
{
    // The fixed seed makes each call return the same list, so tests may call this repeatedly and
    // index into the results.
    juce::Random random(42);
    return fixtures::randomPresets(random);
}

juce::String allPairs(const juce::Array<Preset>& presets)
{
    // Compares whole preset lists through their encoded bytes, so a mismatch prints as readable
    // hex. Only what the dump carries is compared: channel and CC of each button, in order.
    return fixtures::hex(PresetDumps::encodeAllPresetsDump(presets));
}
} // namespace

TEST(SimulatedModule, AnswersTheHandshakeAndRecordsAcknowledgements)
{
    SimulatedModule module;

    const auto probed = module.handle(SysexCodec::probe());
    EXPECT_EQ(probed.received, "Probe");
    ASSERT_EQ(probed.replies.size(), 1u);
    EXPECT_EQ(probed.replies[0].name, "ProbeReply");
    EXPECT_EQ(SysexCodec::recognise(probed.replies[0].bytes), Kind::probeReply);

    const Bytes noteOn {0x90, 0x3c, 0x40};
    // Acknowledgements and a plain note-on get no reply, but they are still recorded, which the
    // name list and the log size below rely on.
    for (const auto& silent : {SysexCodec::probeAck(), SysexCodec::allPresetsAck(), SysexCodec::presetAck(), noteOn})
        EXPECT_TRUE(module.handle(silent).replies.empty()) << fixtures::hex(silent);

    EXPECT_EQ(module.getReceivedNames().joinIntoString(","), "Probe,ProbeAck,AllPresetsAck,PresetAck,unknown");

    const auto& log = module.getLog();
    // Five messages went in and only the probe was answered: 5 received + 1 sent = 6 entries, with
    // the reply directly after its request.
    ASSERT_EQ(log.size(), 6u);
    // The flag is seen from the module's side: false for what it received, true for what it
    // replied.
    EXPECT_FALSE(log[0].sent);
    EXPECT_TRUE(log[1].sent);
    EXPECT_EQ(log[1].bytes, SysexCodec::probeReply());
    EXPECT_EQ(log[0].toText(), "<- Probe f0 7d 50 3f f7");
    EXPECT_EQ(log[1].toText(), "-> ProbeReply f0 7d 50 52 01 00 f7");

    module.clearLog();
    EXPECT_TRUE(module.getLog().empty());
}

TEST(SimulatedModule, StartsFromTheDefaultPresets)
{
    SimulatedModule module;
    EXPECT_EQ(allPairs(module.getPresets()), allPairs(fixtures::defaultPresets()));

    // Indices on the wire count from 0, so this asks for preset 1. After F0 64 01 00 and the index
    // come ten channel and CC pairs, 01 01 up to 01 0A.
    const auto reply = module.handle(SysexCodec::requestPreset(0));
    ASSERT_EQ(reply.replies.size(), 1u);
    EXPECT_EQ(fixtures::hex(reply.replies[0].bytes),
              "F0 64 01 00 00 01 01 01 02 01 03 01 04 01 05 01 06 01 07 01 08 01 09 01 0A F7");
}

TEST(SimulatedModule, SendsItsPresetsInTheFormAskedFor)
{
    // The dump form decides only how a request for all presets is answered. A request for one
    // preset gets a PresetDump under either setting, as the last two rows show.
    const struct
    {
        Bytes request;
        SimulatedModule::DumpForm form;
        const char* replyName;
        Kind kind;
        int onlyPreset; // -1: all nine
    } cases[] {
        {SysexCodec::requestAllPresets(), SimulatedModule::DumpForm::allPresetsDump, "AllPresetsDump",
         Kind::allPresetsDump, -1},
        {SysexCodec::requestAllPresets(), SimulatedModule::DumpForm::configDump, "ConfigDump", Kind::configDump, -1},
        {SysexCodec::requestPreset(4), SimulatedModule::DumpForm::configDump, "PresetDump", Kind::presetDump, 4},
        {SysexCodec::requestPreset(8), SimulatedModule::DumpForm::allPresetsDump, "PresetDump", Kind::presetDump, 8},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.replyName);
        // The module holds random presets while decoding starts from the defaults, so a dump that
        // stored nothing would be noticed.
        SimulatedModule module(distinctPresets());
        module.setDumpForm(c.form);

        const auto outcome = module.handle(c.request);
        ASSERT_EQ(outcome.replies.size(), 1u);
        EXPECT_EQ(outcome.replies[0].name, c.replyName);
        const auto& dump = outcome.replies[0].bytes;
        ASSERT_EQ(SysexCodec::recognise(dump), c.kind);

        // What the editor would make of the dump, starting from its defaults.
        auto decoded = fixtures::defaultPresets();
        // Expected is the defaults with just the dumped presets replaced. For the request of index
        // 4 the other eight must stay at their defaults, so a dump that spills into a neighbour
        // fails.
        auto expected = fixtures::defaultPresets();
        if (c.kind == Kind::allPresetsDump)
            PresetDumps::storeDump(dump.data(), dump.size(), decoded);
        else if (c.kind == Kind::configDump)
            PresetDumps::storeDump(dump.data(), dump.size(), decoded);
        else
            EXPECT_EQ(PresetDumps::storeDump(dump.data(), dump.size(), decoded).presetIndex(), c.onlyPreset);

        for (int p = 0; p < SysexCodec::numPresets; ++p)
            if (c.onlyPreset < 0 || p == c.onlyPreset)
                expected.set(p, module.getPresets()[p]);
        EXPECT_EQ(allPairs(decoded), allPairs(expected));
    }

    SimulatedModule module;
    // Valid indices run from 0 to 8, so 9 is the first one past the end.
    EXPECT_TRUE(module.handle(SysexCodec::requestPreset(9)).replies.empty()) << "no tenth preset";
}

TEST(SimulatedModule, StoresAnUploadedPresetWithoutAnswering)
{
    SimulatedModule module;
    // The first random preset is uploaded under index 3, so a module that ignored the index and
    // stored it in first place would fail.
    const auto uploaded = distinctPresets()[0];

    const auto outcome = module.handle(PresetDumps::encodePresetDump(uploaded, 3));
    EXPECT_EQ(outcome.received, "PresetDump");
    EXPECT_TRUE(outcome.replies.empty());

    auto expected = fixtures::defaultPresets();
    expected.set(3, uploaded);
    EXPECT_EQ(allPairs(module.getPresets()), allPairs(expected));

    // A dump naming a preset the module does not have changes nothing.
    auto outOfRange = PresetDumps::encodePresetDump(distinctPresets()[1], 0);
    // Byte 4 carries the preset index. The dump is encoded with a valid index and patched
    // afterwards, so the rest of the message stays well formed.
    outOfRange[4] = 9;
    module.handle(outOfRange);
    // Still compared with the state after the first upload, so neither preset 1 nor the uploaded
    // preset 4 may have changed.
    EXPECT_EQ(allPairs(module.getPresets()), allPairs(expected));
}

TEST(SimulatedModule, ScriptedSilenceAndDamage)
{
    using Silence = SimulatedModule::Silence;
    using Garble = SimulatedModule::Garble;

    // Each silence setting holds back only its own kind of reply: without probe replies the
    // 185-byte dump still arrives, and without dumps the probe is still answered. A wrong length
    // is one byte short (7 to 6, 26 to 25, 185 to 184), while a damaged header keeps the length.
    const struct
    {
        Silence silence;
        Garble garble;
        Bytes request;
        std::size_t replies;
        // Size and kind are checked only when a reply is expected; rows with 0 replies just fill
        // them in.
        std::size_t size;
        Kind kind; // how the editor takes the reply
    } cases[] {
        {Silence::noProbeReply, Garble::none, SysexCodec::probe(), 0, 0, Kind::ignored},
        {Silence::noProbeReply, Garble::none, SysexCodec::requestAllPresets(), 1, 185, Kind::allPresetsDump},
        {Silence::noDumps, Garble::none, SysexCodec::probe(), 1, 7, Kind::probeReply},
        {Silence::noDumps, Garble::none, SysexCodec::requestAllPresets(), 0, 0, Kind::ignored},
        {Silence::noDumps, Garble::none, SysexCodec::requestPreset(2), 0, 0, Kind::ignored},
        {Silence::noReplies, Garble::none, SysexCodec::probe(), 0, 0, Kind::ignored},
        {Silence::noReplies, Garble::none, SysexCodec::requestPreset(0), 0, 0, Kind::ignored},
        {Silence::none, Garble::wrongLength, SysexCodec::probe(), 1, 6, Kind::ignored},
        {Silence::none, Garble::damagedHeader, SysexCodec::probe(), 1, 7, Kind::ignored},
        {Silence::none, Garble::wrongLength, SysexCodec::requestPreset(2), 1, 25, Kind::ignored},
        {Silence::none, Garble::damagedHeader, SysexCodec::requestPreset(2), 1, 26, Kind::ignored},
        {Silence::none, Garble::wrongLength, SysexCodec::requestAllPresets(), 1, 184, Kind::ignored},
        // The editor does not examine an all-presets dump's header.
        {Silence::none, Garble::damagedHeader, SysexCodec::requestAllPresets(), 1, 185, Kind::allPresetsDump},
    };

    for (const auto& c : cases)
    {
        // A fresh module for each row keeps the log at exactly one request plus its replies.
        SimulatedModule module;
        module.setSilence(c.silence);
        module.setGarble(c.garble);
        SCOPED_TRACE(fixtures::hex(c.request));

        const auto outcome = module.handle(c.request);
        ASSERT_EQ(outcome.replies.size(), c.replies);
        // A reply that was held back must not be logged either, so a silent case leaves only the
        // request.
        ASSERT_EQ(module.getLog().size(), 1 + c.replies) << "every reply is logged";
        // Without a reply there is no first element to look at below.
        if (c.replies == 0)
            continue;

        const auto& reply = outcome.replies[0];
        EXPECT_EQ(reply.bytes.size(), c.size);
        // Even a garbled reply keeps its F0 and F7, so it still travels as one complete SysEx
        // message and the fault lies in its length or header alone.
        EXPECT_EQ(reply.bytes.front(), 0xf0);
        EXPECT_EQ(reply.bytes.back(), 0xf7);
        EXPECT_EQ(SysexCodec::recognise(reply.bytes), c.kind);
        EXPECT_EQ(reply.name.endsWith(" (garbled)"), c.garble != Garble::none) << reply.name;
        // The log must hold the bytes as sent, damage included, not the reply before it was
        // garbled.
        EXPECT_EQ(module.getLog().back().bytes, reply.bytes);
    }
}
