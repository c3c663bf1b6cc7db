// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuardedMidiOutput.h"
#include "PresetFixtures.h"
#include "PresetStoreProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;
using namespace pentrix::app;

namespace
{
using storeprobe::describe;
using storeprobe::describeStore;
using storeprobe::valuesOf;

// What reaches the module: every message sent, as bytes.
class RecordingPort : public MidiOutputPort
{
public:
    // Keeps a reference and no copy, so the vector has to outlive the port.
    explicit RecordingPort(std::vector<SysexCodec::Bytes>& sentTo) : sent(sentTo) {}

    void sendMessageNow(const juce::MidiMessage& message) override
    {
        // The bytes are copied, since the message's own data need not last beyond this call. The
        // start byte F0 and the end byte F7 are part of the raw data and are recorded too.
        sent.emplace_back(message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

private:
    std::vector<SysexCodec::Bytes>& sent;
};

/** Presets as a module might send them: every CC differs from the defaults, every value fits the editors. */
juce::Array<Preset> modulePresets()
{
    juce::Array<Preset> presets;
    for (int p = 0; p < SysexCodec::numPresets; ++p)
    {
        Preset preset;
        // Channels run down from 16 and wrap within 1 to 16, CCs run from 20 to 109 without
        // repeating, so a value that lands on the wrong button is noticed. Preset 3, button 1 has
        // p = 2 and k = 0, which gives channel 14 and CC 40.
        for (int k = 0; k < SysexCodec::numButtons; ++k)
            preset.buttons.add({k + 1, 16 - (p + k) % 16, 20 + 10 * p + k});
        presets.add(preset);
    }
    return presets;
}

// The array comes in by value, so the caller's presets stay as they are. The index counts from 0.
juce::Array<Preset> withPreset(juce::Array<Preset> presets, int index, const Preset& preset)
{
    presets.set(index, preset);
    return presets;
}

// The counterpart of describeArrived for expected values: it writes the plain position as the
// Button text, "1" and not "01", because that is what the store shows for presets that arrived.
juce::String describeAsWritten(const Preset& preset)
{
    juce::StringArray items;
    for (int k = 0; k < preset.buttons.size(); ++k)
        items.add(juce::String(k + 1) + ":" + juce::String(preset.buttons[k].ch) + "/" +
                  juce::String(preset.buttons[k].cc));
    return items.joinIntoString(" ");
}

/** An arrived preset as "Button:Ch/CC" per button, its texts as the table shows them once presets
    arrived. */
juce::String describeArrived(const PresetStore& store, int presetNumber)
{
    // The texts are read from the snapshot and not from the rows, so a preset that is not on
    // screen can be checked too. The preset number counts from 1, both arrays from 0.
    juce::StringArray items;
    const auto& texts = (*store.takeSnapshot().arrivedTexts)[static_cast<std::size_t>(presetNumber - 1)];
    const auto& preset = store.getPresets()[presetNumber - 1];
    for (int k = 0; k < preset.buttons.size(); ++k)
        items.add(texts[static_cast<std::size_t>(k)] + ":" + juce::String(preset.buttons[k].ch) + "/" +
                  juce::String(preset.buttons[k].cc));
    return items.joinIntoString(" ");
}

/** A message handed in bare, taken only as the form it is offered as: one of another form carries no
    values. */
void applyAs(PresetStore& store, SysexCodec::Kind kind, const SysexCodec::Bytes& message)
{
    // This overload of decodeDump gets a kind but no size, so the message is recognised before it
    // is decoded. On a mismatch the store still receives an update, an empty one, and the tests
    // can check that it changes nothing.
    store.applyDump(SysexCodec::recognise(message) == kind ? EditorProtocol::decodeDump(message.data(), kind)
                                                           : EditorProtocol::DumpUpdate {});
}

constexpr auto asPreset = SysexCodec::Kind::presetDump;
constexpr auto asAllPresets = SysexCodec::Kind::allPresetsDump;
constexpr auto asConfig = SysexCodec::Kind::configDump;

class StoreFrontSysex : public storeprobe::StoreOnScreen
{
protected:
    void SetUp() override
    {
        StoreOnScreen::SetUp();
        output.reset(std::make_unique<RecordingPort>(sent));
    }

    // Declared before the output and therefore destroyed after it, which keeps the port's
    // reference valid for as long as the port exists.
    std::vector<SysexCodec::Bytes> sent;
    GuardedMidiOutput output;
};
} // namespace

TEST_F(StoreFrontSysex, UploadingOnePresetSendsItsDumpAndNothingForAnIndexOutsideTheNine)
{
    struct Case
    {
        int presetIndex;
        const char* expected;
    };
    // Indexes 0 and 8 are the two ends of the valid range, -1 and 9 their nearest neighbours
    // outside. An empty expected text means that no message was sent at all.
    const Case cases[] = {
        {0, "F0 64 01 00 00 01 01 01 02 01 03 01 04 01 05 01 06 01 07 01 08 01 09 01 0A F7"},
        {8, "F0 64 01 00 08 09 01 09 02 09 03 09 04 09 05 09 06 09 07 09 08 09 09 09 0A F7"},
        {-1, ""},
        {9, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.presetIndex);
        // The port goes on recording from case to case, so the list is emptied first.
        sent.clear();
        uploads.upload(PresetUploader::sendOn(output), c.presetIndex);

        // The separator makes a second message visible, so a case passes only with exactly the one
        // dump it names.
        juce::StringArray sentHex;
        for (const auto& message : sent)
            sentHex.add(fixtures::hex(message));
        EXPECT_EQ(sentHex.joinIntoString(" | "), c.expected);
    }
}

TEST_F(StoreFrontSysex, UploadingAllSendsNineDumpsWithTheEditsInSevenBitBytes)
{
    switchTo(3);
    // Rows count from 0: row 2 is button 3 of the shown preset, and row 9 below is button 10.
    pick(chColumn, 2, 12);
    // The largest values a cell offers go out as they are.
    table.setCh(0, 16);
    table.setCC(9, 127);

    uploads.uploadAll(PresetUploader::sendOn(output));

    ASSERT_EQ(sent.size(), 9u);
    for (int p = 0; p < SysexCodec::numPresets; ++p)
    {
        SCOPED_TRACE(p);
        // The expected message is built by hand from the defaults: a five-byte head ending in the
        // preset index, then channel p + 1 and CC k + 1 for each button, then F7. That makes 26
        // bytes.
        auto expected = SysexCodec::Bytes {0xf0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(p)};
        for (int k = 0; k < SysexCodec::numButtons; ++k)
        {
            expected.push_back(static_cast<std::uint8_t>(p + 1));
            expected.push_back(static_cast<std::uint8_t>(k + 1));
        }
        expected.push_back(0xf7);

        if (p == 2)
        {
            // In a dump the channel of position k stands at 5 + 2k and its CC at 6 + 2k. The three
            // edits thus fall on byte 5, byte 9 and byte 24.
            expected[5] = 16;
            expected[5 + 2 * 2] = 12;
            expected[6 + 2 * 9] = 0x7f;
        }
        const auto& message = sent[static_cast<std::size_t>(p)];
        EXPECT_EQ(fixtures::hex(message), fixtures::hex(expected));
        // F0 and F7 are the only bytes allowed to have the top bit set, so the check leaves out
        // the first and the last.
        EXPECT_TRUE(std::all_of(message.begin() + 1, message.end() - 1, [](std::uint8_t byte) { return byte < 0x80; }));
    }
}

TEST_F(StoreFrontSysex, ValuesAboveSevenBitsAreNeverSentAsOtherValues)
{
    switchTo(3);
    // Values above 127 can only come from a hand-edited file; seven bits of them would be other values.
    table.setCh(0, 200);
    table.setCC(9, 255);
    const auto before = describeStore(table);

    // One value out of range holds back all nine presets, not just preset 3. The upload of index 2
    // alone is then refused for the same value.
    uploads.uploadAll(PresetUploader::sendOn(output));
    uploads.upload(PresetUploader::sendOn(output), 2);

    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(describeStore(table), before);
    // The texts are taken in the order they were given, first for all presets, then for the single
    // one. Both name channel 200 of button 1, the first bad value, and not the CC of 255 at button
    // 10. The dash is spelled as UTF-8 bytes because a juce::String made from a plain literal
    // expects ASCII.
    EXPECT_EQ(messages->takeText(), "error uploading presets!: Preset 3, button 1: channel 200 is outside 1" +
                                        juce::String::fromUTF8("\xe2\x80\x93") + "16.");
    EXPECT_EQ(messages->takeText(), "error uploading preset!: Preset 3, button 1: channel 200 is outside 1" +
                                        juce::String::fromUTF8("\xe2\x80\x93") + "16.");

    uploads.upload(PresetUploader::sendOn(output), 1);
    EXPECT_EQ(sent.size(), 1u) << "the other presets still go one by one";
}

namespace
{
// One message, the form it is offered as, and all nine presets it should leave behind in a store
// that held the defaults. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct DumpCase
{
    const char* name;
    SysexCodec::Kind kind;
    SysexCodec::Bytes message;
    juce::Array<Preset> expected;
};

// Preset 3's triplets name its buttons backwards; preset 7's first triplet names button 11.
DumpCase configDumpCase()
{
    const auto fromModule = modulePresets();
    auto bytes = PresetDumps::encodeConfigDump(fromModule);
    for (int j = 0; j < SysexCodec::numButtons; ++j)
    {
        // Triplet n starts at byte 1 + 3n, and preset 3 owns triplets 20 to 29. For j = 0 this
        // writes button 10 with its values at byte 61. As the values move along with their button
        // number, the expected preset 3 stays the same; a decoder that went by position would
        // reverse it.
        const auto k = static_cast<std::size_t>(9 - j);
        const auto at = static_cast<std::size_t>(1 + 3 * (20 + j));
        bytes[at] = static_cast<std::uint8_t>(k + 1);
        bytes[at + 1] = static_cast<std::uint8_t>(fromModule[2].buttons[static_cast<int>(k)].ch);
        bytes[at + 2] = static_cast<std::uint8_t>(fromModule[2].buttons[static_cast<int>(k)].cc);
    }
    // Triplet 60 is the first of preset 7. Button 11 does not exist, so these values go nowhere
    // and button 1 keeps what the store had, here its default.
    bytes[1 + 3 * 60] = 11;

    auto expected = fromModule;
    expected.getReference(6).buttons.set(0, fixtures::defaultPresets()[6].buttons[0]);
    return {"ConfigDump", asConfig, bytes, expected};
}

std::vector<DumpCase> dumpCases()
{
    const auto fromModule = modulePresets();
    return {
        {"AllPresetsDump", asAllPresets, PresetDumps::encodeAllPresetsDump(fromModule), fromModule},
        configDumpCase(),
        {"PresetDump", asPreset, PresetDumps::encodePresetDump(fromModule[2], 2),
         withPreset(fixtures::defaultPresets(), 2, fromModule[2])},
    };
}

// The parameter interface is added on its own because StoreOnScreen already brings the test base
// class; TestWithParam would bring it a second time.
class StoreFrontDumps : public storeprobe::StoreOnScreen, public ::testing::WithParamInterface<DumpCase>
{
};
} // namespace

TEST_P(StoreFrontDumps, LandInTheValuesTheirButtonTextsAndTheShownTable)
{
    const auto& c = GetParam();
    // Preset 3 is the one preset that all three messages carry, so the shown table has to change
    // in each case.
    switchTo(3);

    applyAs(store, c.kind, c.message);

    EXPECT_EQ(describe(store.getPresets()), describe(c.expected));
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        EXPECT_EQ(describeArrived(store, n), describeAsWritten(c.expected[n - 1])) << "PRESET" << n;

    EXPECT_TRUE(store.isShowingArrivedPresets());
    EXPECT_EQ(store.getCurrentPreset(), 3);
    EXPECT_EQ(store.getCurrentPreset(), 3);
    // The table may follow the store with a delay, so the test waits for the rows instead of
    // reading them once.
    EXPECT_TRUE(waitUntilShown(valuesOf(c.expected[2]))) << storeprobe::shownRows(table).joinIntoString(", ");
    EXPECT_EQ(store.getTextForRow(0, PresetStore::Column::button), "1");
}

INSTANTIATE_TEST_SUITE_P(EachForm, StoreFrontDumps, ::testing::ValuesIn(dumpCases()),
                         [](const ::testing::TestParamInfo<DumpCase>& param) { return std::string(param.param.name); });

TEST_F(StoreFrontSysex, APresetDumpForAnotherPresetRewritesThatPresetAndLeavesTheShownOne)
{
    const auto fromModule = modulePresets();
    auto expected = fixtures::defaultPresets();
    switchTo(2);

    // The first reply moves to the master view, the second arrives in it.
    for (int index : {4, 6})
    {
        SCOPED_TRACE(index);
        applyAs(store, asPreset, PresetDumps::encodePresetDump(fromModule[index], index));
        // The expected presets add up over the loop, so the second reply must also leave preset 5
        // as the first one made it.
        expected.set(index, fromModule[index]);

        EXPECT_EQ(describe(store.getPresets()), describe(expected));
        EXPECT_EQ(describeArrived(store, index + 1), describeAsWritten(fromModule[index]));
        EXPECT_EQ(store.getCurrentPreset(), 2);
        // The rows are expected to stay as they are, so waiting for them would succeed at once and
        // miss a late change. Pending work is let through first, then the table is read.
        settle();
        EXPECT_EQ(storeprobe::shownValues(table), valuesOf(expected[1]));
    }

    switchTo(5);
    EXPECT_TRUE(waitUntilShown(valuesOf(fromModule[4])));
}

TEST_F(StoreFrontSysex, MessagesThatNameNoPresetOrAreOfAnotherFormChangeNothing)
{
    const auto fromModule = modulePresets();
    auto outOfRange = PresetDumps::encodePresetDump(fromModule[0], 0);
    // Copied while the index is still a valid 0, so the header is the only thing wrong with this
    // message.
    auto otherHeader = outOfRange;
    otherHeader[3] = 0x01;

    struct Case
    {
        const char* name;
        SysexCodec::Kind kind;
        SysexCodec::Bytes message;
    };
    std::vector<Case> cases;
    // 9 is the first index past the nine presets and 0x7f the largest value a data byte can have.
    for (std::uint8_t index : {9, 0x7f})
    {
        outOfRange[4] = index;
        cases.push_back({"PresetDump for index 9 or 127", asPreset, outOfRange});
    }
    cases.push_back({"26 bytes with another header", asPreset, otherHeader});
    // These last three messages are well formed and fail only because they are offered as another
    // form.
    cases.push_back({"PresetDump as all presets", asAllPresets, PresetDumps::encodePresetDump(fromModule[0], 0)});
    cases.push_back({"AllPresetsDump as ConfigDump", asConfig, PresetDumps::encodeAllPresetsDump(fromModule)});
    cases.push_back({"ConfigDump as one preset", asPreset, PresetDumps::encodeConfigDump(fromModule)});

    switchTo(2);
    // With an edit in place, a store that fell back to its defaults would be noticed as well.
    pick(ccColumn, 0, 99);
    const auto before = describeStore(table);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        applyAs(store, c.kind, c.message);
        settle();
        EXPECT_EQ(describeStore(table), before);
    }
}

TEST_F(StoreFrontSysex, AOnePresetReplyKeepsEditsMadeInTheDefaultView)
{
    const auto fromModule = modulePresets();
    switchTo(2);
    pick(chColumn, 3, 16);
    pick(ccColumn, 3, 99);
    switchTo(1);

    applyAs(store, asPreset, PresetDumps::encodePresetDump(fromModule[0], 0));

    auto expected = withPreset(fixtures::defaultPresets(), 0, fromModule[0]);
    // Row 3 is button 4, edited in preset 2 before the reply for preset 1 came. The reply carries
    // none of preset 2, so the edit has to outlast the change to arrived presets.
    expected.getReference(1).buttons.set(3, {4, 16, 99});
    EXPECT_EQ(describe(store.getPresets()), describe(expected));
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        EXPECT_EQ(describeArrived(store, n), describeAsWritten(expected[n - 1])) << "PRESET" << n;
    EXPECT_TRUE(waitUntilShown(valuesOf(fromModule[0])));

    switchTo(2);
    EXPECT_TRUE(store.isShowingArrivedPresets());
    EXPECT_TRUE(waitUntilShown(valuesOf(expected[1])));

    // What goes to the module agrees with what is shown.
    uploads.upload(PresetUploader::sendOn(output), 1);
    ASSERT_EQ(sent.size(), 1u);
    // Position 3 has its channel at byte 11 and its CC at byte 12.
    EXPECT_EQ(sent[0][5 + 2 * 3], 16);
    EXPECT_EQ(sent[0][6 + 2 * 3], 99);
}
