// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFixtures.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

using SysexCodec::Bytes;
using SysexCodec::Kind;

namespace
{
// One row for the tests that sort messages into kinds; one test passes the rows to recognise, the
// other to typeOf.
struct KindCase
{
    const char* what;
    Bytes bytes;
    Kind expected;
};
} // namespace

TEST(SysexCodec, EncodesTheMessagesTheModuleExpects)
{
    const auto presets = fixtures::defaultPresets();

    // Expected bytes are upper-case hex separated by spaces, the way fixtures::hex prints them.
    // Presets count from 1 in the descriptions and from 0 on the wire, so "preset 9" has index
    // byte 08.
    const struct
    {
        const char* what;
        Bytes bytes;
        const char* expected;
    } cases[] {
        {"preset 1 of the defaults", PresetDumps::encodePresetDump(presets[0], 0),
         "F0 64 01 00 00 01 01 01 02 01 03 01 04 01 05 01 06 01 07 01 08 01 09 01 0A F7"},
        {"preset 9 of the defaults", PresetDumps::encodePresetDump(presets[8], 8),
         "F0 64 01 00 08 09 01 09 02 09 03 09 04 09 05 09 06 09 07 09 08 09 09 09 0A F7"},
        {"request preset 9", SysexCodec::requestPreset(8), "F0 64 01 00 08 F7"},
        {"request preset 3", SysexCodec::requestPreset(2), "F0 64 01 00 02 F7"},
        {"request all presets", SysexCodec::requestAllPresets(), "F0 64 01 0B F7"},
        {"all-presets ack", SysexCodec::allPresetsAck(), "F0 65 55 55 F7"},
        {"preset ack", SysexCodec::presetAck(), "F0 65 44 44 F7"},
        {"probe", SysexCodec::probe(), "F0 7D 50 3F F7"},
        {"probe ack", SysexCodec::probeAck(), "F0 7D 50 21 F7"},
        {"probe reply", SysexCodec::probeReply(), "F0 7D 50 52 01 00 F7"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(fixtures::hex(c.bytes), c.expected) << c.what;
}

TEST(SysexCodec, UploadOfAllPresetsIsNineDumpsWithRisingIndex)
{
    const auto presets = fixtures::defaultPresets();
    for (int p = 0; p < SysexCodec::numPresets; ++p)
    {
        const auto dump = PresetDumps::encodePresetDump(presets[p], p);
        // F0, three header bytes, the index, ten pairs of channel and CC, and F7: 1 + 3 + 1 + 20 +
        // 1 = 26.
        ASSERT_EQ(dump.size(), 26u);
        EXPECT_EQ(dump[4], p);
        // The defaults put preset 1 on channel 1, preset 2 on channel 2 and so on, so the first
        // channel byte also shows that the right record was encoded.
        EXPECT_EQ(dump[5], p + 1) << "channel of button 1";
        EXPECT_EQ(SysexCodec::recognise(dump), Kind::presetDump);
    }
}

TEST(SysexCodec, EncoderSendsOnlySevenBitDataAndZeroForMissingButtons)
{
    // Two buttons with values outside seven bits. Each keeps its low seven bits: 0x91 becomes 11,
    // 0x1ff and -1 become 7F, and 128 becomes 00. The eight absent buttons fill 16 zero bytes, so
    // the length stays at 26.
    Preset preset;
    preset.buttons.add({1, 0x91, 0x1ff});
    preset.buttons.add({2, -1, 128});

    const auto dump = PresetDumps::encodePresetDump(preset, 4);

    ASSERT_EQ(dump.size(), 26u);
    // Skips the first and last byte, since F0 and F7 are the only ones allowed to have the top bit
    // set.
    for (std::size_t i = 1; i + 1 < dump.size(); ++i)
        EXPECT_LT(dump[i], 0x80) << "data byte " << i;
    EXPECT_EQ(fixtures::hex(dump), "F0 64 01 00 04 11 7F 7F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F7");
}

TEST(SysexCodec, RecognitionRuleAndItsNearMisses)
{
    // Builds a message of the given size filled with 01, framed by F0 and F7, with the header
    // copied in from byte 1. The header must fit between the two: three header bytes need a size
    // of at least 5, which is where the loop over lengths starts.
    auto withHeader = [](std::size_t size, std::initializer_list<std::uint8_t> header)
    {
        Bytes message(size, 0x01);
        message.front() = 0xf0;
        message.back() = 0xf7;
        std::copy(header.begin(), header.end(), message.begin() + 1);
        return message;
    };

    // Lengths 272 and 185 are enough by themselves to be taken as dumps, whereas 26 and 7 bytes
    // also need the right header. Each of those two has near misses that differ from the real one
    // in a single header byte.
    const KindCase cases[] {
        {"config dump", withHeader(272, {}), Kind::configDump},
        {"all-presets dump, any bytes 1..3", withHeader(185, {0x12, 0x34, 0x56}), Kind::allPresetsDump},
        {"preset dump", withHeader(26, {0x64, 0x01, 0x00}), Kind::presetDump},
        {"probe reply", SysexCodec::probeReply(), Kind::probeReply},
        {"26 bytes, other header", withHeader(26, {0x64, 0x01, 0x01}), Kind::ignored},
        {"26 bytes, ack header", withHeader(26, {0x65, 0x01, 0x00}), Kind::ignored},
        {"7 bytes, other bytes", withHeader(7, {0x7d, 0x50, 0x52, 0x01, 0x01}), Kind::ignored},
        {"echo of probe", SysexCodec::probe(), Kind::ignored},
        {"echo of request preset", SysexCodec::requestPreset(3), Kind::ignored},
        {"echo of request all", SysexCodec::requestAllPresets(), Kind::ignored},
        {"note on", Bytes {0x90, 0x40, 0x7f}, Kind::ignored},
        {"control change", Bytes {0xb0, 0x07, 0x64}, Kind::ignored},
        {"empty", Bytes {}, Kind::ignored},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SysexCodec::recognise(c.bytes), c.expected) << c.what;

    // Every other length, even with the preset header in front.
    for (std::size_t size = 5; size < 300; ++size)
    {
        // Length 7 isn't left out: with the preset header in front it is no probe reply, so it
        // must be ignored as well.
        if (size != 272 && size != 185 && size != 26)
        {
            EXPECT_EQ(SysexCodec::recognise(withHeader(size, {0x64, 0x01, 0x00})), Kind::ignored) << size;
        }
    }
}

TEST(SysexCodec, PresetDumpWritesOnlyThePresetItNames)
{
    auto presets = fixtures::defaultPresets();
    // Works on a copy, so the list keeps its default preset 5 until the dump is stored. Channel 16
    // and CCs 101 to 110 differ from the defaults and still fit in seven bits.
    Preset changed = presets[4];
    for (auto& b : changed.buttons)
        b = {b.buttonNumber, 16, 100 + b.buttonNumber};

    const auto dump = PresetDumps::encodePresetDump(changed, 4);
    // The result names the preset that was written, counted from 0.
    EXPECT_EQ(PresetDumps::storeDump(dump.data(), dump.size(), presets).presetIndex(), 4);

    const auto defaults = fixtures::defaultPresets();
    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(presets[p].buttons, (p == 4 ? changed : defaults[p]).buttons) << "preset " << p + 1;
}

TEST(SysexCodec, PresetDumpWithIndexOutsideTheNinePresetsWritesNothing)
{
    // 9 is the first index past the last preset and 0x7f the highest a data byte can hold.
    for (std::uint8_t index : {9, 10, 0x7f})
    {
        auto presets = fixtures::defaultPresets();
        auto dump = PresetDumps::encodePresetDump(presets[0], 0);
        dump[4] = index;
        // The dump otherwise carries preset 1's own defaults, so writing it there by mistake would
        // go unseen. With channel 0x33 any write shows up.
        dump[5] = 0x33;
        EXPECT_EQ(PresetDumps::storeDump(dump.data(), dump.size(), presets).presetIndex(), -1);
        for (int p = 0; p < SysexCodec::numPresets; ++p)
            EXPECT_EQ(presets[p].buttons, fixtures::defaultPresets()[p].buttons);
    }
}

TEST(SysexCodec, AllPresetsDumpIgnoresItsFirstThreeBytes)
{
    juce::Random random(7);
    const auto sent = fixtures::randomPresets(random);
    // The last three arguments become bytes 1 to 3. Nine presets of ten pairs take 180 bytes; with
    // F0, these three and F7 that makes 185.
    auto dump = PresetDumps::encodeAllPresetsDump(sent, 0x00, 0x7f, 0x42);
    ASSERT_EQ(dump.size(), 185u);

    auto received = fixtures::defaultPresets();
    PresetDumps::storeDump(dump.data(), dump.size(), received);
    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(received[p].buttons, sent[p].buttons) << "preset " << p + 1;
}

TEST(SysexCodec, ConfigDumpTripletsNameTheirButtons)
{
    // Here each button takes three bytes, its number, channel and CC: 1 + 90 * 3 + 1 = 272.
    auto dump = PresetDumps::encodeConfigDump(fixtures::defaultPresets());
    ASSERT_EQ(dump.size(), 272u);
    // Triplet j starts at byte 1 + 3 * j. Its position gives the preset, j / 10, and its first
    // byte the button, so j = 12 lies at byte 37 and belongs to preset 2.
    auto triplet = [&dump](int j) { return dump.begin() + 1 + 3 * j; };
    auto setTriplet = [&](int j, std::uint8_t button, std::uint8_t ch, std::uint8_t cc)
    {
        triplet(j)[0] = button;
        triplet(j)[1] = ch;
        triplet(j)[2] = cc;
    };

    // Preset 1 in reverse order; preset 2 names button 3 twice and omits button 4;
    // preset 3 names buttons 0 and 11, which do not exist.
    for (int k = 0; k < SysexCodec::numButtons; ++k)
        setTriplet(k, static_cast<std::uint8_t>(10 - k), 11, static_cast<std::uint8_t>(50 + 10 - k));
    // Triplets 12 and 13 belonged to buttons 3 and 4 of preset 2. Naming button 3 in both leaves
    // button 4 without any.
    setTriplet(12, 3, 12, 70);
    setTriplet(13, 3, 13, 71);
    setTriplet(20, 0, 15, 15);
    setTriplet(21, 11, 15, 15);

    auto presets = fixtures::defaultPresets();
    PresetDumps::storeDump(dump.data(), dump.size(), presets);

    // Buttons come back in their usual order although they were sent reversed: triplet 0 named
    // button 10 with CC 60, which must end up in the last place.
    for (int k = 0; k < SysexCodec::numButtons; ++k)
        EXPECT_EQ(presets[0].buttons[k], (ButtonMapping {k + 1, 11, 50 + k + 1}));
    EXPECT_EQ(presets[1].buttons[2], (ButtonMapping {3, 13, 71})) << "the later triplet wins";
    EXPECT_EQ(presets[1].buttons[3], (ButtonMapping {4, 2, 4})) << "the omitted button keeps its values";
    EXPECT_EQ(presets[2].buttons[0], (ButtonMapping {1, 3, 1})) << "button 0 writes nothing";
    // Compares the whole preset, since triplet 21 took the place of button 2's own and must not
    // have written to any button.
    EXPECT_EQ(presets[2].buttons, fixtures::defaultPresets()[2].buttons);
}

TEST(SysexCodec, DecodersNeverReachPastShortRecords)
{
    // A list of only two presets, one without buttons and one with three, while the dumps bring
    // nine presets of ten buttons.
    juce::Array<Preset> shortRecords;
    shortRecords.add(Preset {});
    Preset three;
    for (int k = 1; k <= 3; ++k)
        three.buttons.add({k, 1, k});
    shortRecords.add(three);

    juce::Random random(3);
    const auto full = fixtures::randomPresets(random);
    const auto all = PresetDumps::encodeAllPresetsDump(full);
    const auto config = PresetDumps::encodeConfigDump(full);
    // Taken from the same record as preset 2 in the other two dumps, so the order of storing
    // doesn't affect the value checked at the end.
    const auto one = PresetDumps::encodePresetDump(full[1], 1);

    PresetDumps::storeDump(all.data(), all.size(), shortRecords);
    PresetDumps::storeDump(config.data(), config.size(), shortRecords);
    PresetDumps::storeDump(one.data(), one.size(), shortRecords);

    // Storing must neither add presets nor buttons; what has no place is dropped.
    ASSERT_EQ(shortRecords.size(), 2);
    EXPECT_TRUE(shortRecords[0].buttons.isEmpty());
    ASSERT_EQ(shortRecords[1].buttons.size(), 3);
    // A button that does exist still gets its value, so skipping the whole record would not pass.
    EXPECT_EQ(shortRecords[1].buttons[2].cc, full[1].buttons[2].cc);
}

TEST(SysexCodec, RoundTripsRandomRecordsInEveryDumpForm)
{
    // The seed is printed on failure, and since it alone determines the presets, a failing case
    // can be repeated.
    for (int seed = 1; seed <= 200; ++seed)
    {
        juce::Random random(seed);
        const auto sent = fixtures::randomPresets(random, 0, 127);

        // Each form decodes into its own copy of the defaults, so one form can't hide what another
        // failed to write.
        auto viaAll = fixtures::defaultPresets();
        const auto all = PresetDumps::encodeAllPresetsDump(sent);
        PresetDumps::storeDump(all.data(), all.size(), viaAll);

        auto viaConfig = fixtures::defaultPresets();
        const auto config = PresetDumps::encodeConfigDump(sent);
        PresetDumps::storeDump(config.data(), config.size(), viaConfig);

        auto viaPresets = fixtures::defaultPresets();
        // Nine single dumps go into the same list one after another; a dump that touched a preset
        // stored earlier would spoil the comparison below.
        for (int p = 0; p < SysexCodec::numPresets; ++p)
        {
            const auto dump = PresetDumps::encodePresetDump(sent[p], p);
            ASSERT_EQ(PresetDumps::storeDump(dump.data(), dump.size(), viaPresets).presetIndex(), p);
        }

        for (int p = 0; p < SysexCodec::numPresets; ++p)
        {
            ASSERT_EQ(viaAll[p].buttons, sent[p].buttons) << "seed " << seed;
            ASSERT_EQ(viaConfig[p].buttons, sent[p].buttons) << "seed " << seed;
            ASSERT_EQ(viaPresets[p].buttons, sent[p].buttons) << "seed " << seed;
        }
    }
}

TEST(SysexCodec, EveryMessageOfTheTableIsBuiltAndToldApartByItsRow)
{
    const auto presets = fixtures::defaultPresets();
    const struct
    {
        Kind kind;
        const char* name;
        Bytes bytes;
    } built[] {
        {Kind::probe, "Probe", SysexCodec::probe()},
        {Kind::probeReply, "ProbeReply", SysexCodec::probeReply()},
        {Kind::probeAck, "ProbeAck", SysexCodec::probeAck()},
        {Kind::requestAllPresets, "RequestAllPresets", SysexCodec::requestAllPresets()},
        {Kind::allPresetsDump, "AllPresetsDump", PresetDumps::encodeAllPresetsDump(presets)},
        {Kind::allPresetsAck, "AllPresetsAck", SysexCodec::allPresetsAck()},
        {Kind::requestPreset, "RequestPreset", SysexCodec::requestPreset(8)},
        {Kind::presetDump, "PresetDump", PresetDumps::encodePresetDump(presets[8], 8)},
        {Kind::presetAck, "PresetAck", SysexCodec::presetAck()},
        {Kind::configDump, "ConfigDump", PresetDumps::encodeConfigDump(presets)},
    };
    // Ties this list to the table in the code: a message added there fails here until it gets a
    // row of its own.
    ASSERT_EQ(std::size(built), SysexCodec::messages.size()) << "a message of the table is not built here";

    for (const auto& c : built)
    {
        SCOPED_TRACE(c.name);
        const auto& form = *SysexCodec::formOf(c.kind);
        EXPECT_EQ(std::string(form.name), c.name);
        EXPECT_EQ(c.bytes.size(), form.length);
        // Unlike recognise, typeOf tells messages apart whichever way they travel, so the editor's
        // own requests are named here too.
        EXPECT_EQ(SysexCodec::typeOf(c.bytes.data(), c.bytes.size()), c.kind);
        EXPECT_EQ(std::string(SysexCodec::nameOf(c.bytes.data(), c.bytes.size())), c.name);
        // The editor takes in what the module sends; an echo of its own is ignored.
        EXPECT_EQ(SysexCodec::recognise(c.bytes),
                  form.direction == SysexCodec::Direction::toModule ? Kind::ignored : c.kind);
    }
    // Kind::ignored has no row in the table and falls back to this name, the one the simulated
    // module's log gives a note-on.
    EXPECT_EQ(std::string(SysexCodec::nameOf(Kind::ignored)), "unknown");
}

TEST(SysexCodec, MessagesOfFixedBytesAreKnownOnlyByEveryByte)
{
    // Takes the message by value and returns the changed copy.
    auto withByte = [](Bytes message, std::size_t at, std::uint8_t value)
    {
        message[at] = value;
        return message;
    };

    // For a message of fixed bytes a single wrong one is enough to be ignored, the closing F7
    // included. Request preset leaves its index open, so 0x55 is still that kind even though no
    // such preset exists; checking the range is not part of telling the kind. A probe reply is
    // known without looking at its last byte.
    const KindCase cases[] {
        {"probe without its F7", withByte(SysexCodec::probe(), 4, 0x7f), Kind::ignored},
        {"probe ack without its F0", withByte(SysexCodec::probeAck(), 0, 0x00), Kind::ignored},
        {"preset ack with another byte", withByte(SysexCodec::presetAck(), 3, 0x45), Kind::ignored},
        {"request all presets cut short", Bytes {0xf0, 0x64, 0x01, 0xf7}, Kind::ignored},
        {"request preset, any index", withByte(SysexCodec::requestPreset(0), 4, 0x55), Kind::requestPreset},
        {"request preset with another start", withByte(SysexCodec::requestPreset(0), 3, 0x01), Kind::ignored},
        {"probe reply, only bytes 1..5 and the length count", withByte(SysexCodec::probeReply(), 6, 0x00),
         Kind::probeReply},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SysexCodec::typeOf(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

namespace
{
// One message as README.md describes it, reduced to what can be compared with a row of the code's
// table.
struct ReadmeRow
{
    juce::String name, direction;
    std::size_t length = 0;
    juce::String fixedBytes; // the hexadecimal bytes the row starts with, "F0 64 01 00"
};

// The rows of the table under "## SysEx messages" in README.md.
std::vector<ReadmeRow> readmeMessageRows()
{
    // A file that can't be read gives an empty text and so no rows, which the row count in the
    // test then reports.
    const auto lines =
        juce::StringArray::fromLines(juce::File(PENTRIX_SOURCE_DIR).getChildFile("README.md").loadFileAsString());
    std::vector<ReadmeRow> rows;
    bool inSection = false;
    for (const auto& line : lines)
    {
        // Each second-level heading switches the section on or off, and the title must match
        // exactly. Deeper headings start with "###" and don't end the section.
        if (line.startsWith("## "))
            inSection = line == "## SysEx messages";
        // Message rows begin with a name in backticks, which leaves out the column titles and the
        // line of dashes.
        if (!inSection || !line.startsWith("| `"))
            continue;

        juce::StringArray cells;
        // Dropping the leading bar makes the name the first cell. Backticks count as quotes, so a
        // bar inside them doesn't split a cell; they stay in the text and are removed or searched
        // for below.
        cells.addTokens(line.substring(1), "|", "`");
        for (auto& cell : cells)
            cell = cell.trim();
        if (cells.size() < 4)
            continue;

        ReadmeRow row;
        row.name = cells[0].removeCharacters("`");
        row.direction = cells[1];
        const auto bytes = cells[2];
        // Only the first span in backticks describes the message; any later one in the cell is
        // left alone.
        const auto firstSpan = bytes.fromFirstOccurrenceOf("`", false, false).upToFirstOccurrenceOf("`", false, false);
        juce::StringArray tokens;
        tokens.addTokens(firstSpan, " ", "");
        juce::StringArray fixed;
        for (const auto& token : tokens)
        {
            // Stops at the first token that isn't a two-digit upper-case byte, such as a
            // placeholder. A span like "F0 64 01 00 nn F7" gives "F0 64 01 00": the F7 after the
            // gap doesn't belong to the fixed start.
            if (token.length() != 2 || !token.containsOnly("0123456789ABCDEF"))
                break;
            fixed.add(token);
        }
        row.fixedBytes = fixed.joinIntoString(" ");
        // "(185 bytes)", or else every byte is written out.
        const auto stated =
            bytes.fromLastOccurrenceOf("(", false, false).upToFirstOccurrenceOf(" bytes)", false, false);
        // Without a stated size the length is the number of all tokens, placeholders included, not
        // just the fixed ones: the span above counts 6, and "F0 7D 50 3F F7" counts 5.
        row.length = static_cast<std::size_t>(bytes.contains(" bytes)") ? stated.getIntValue() : tokens.size());
        rows.push_back(row);
    }
    return rows;
}

// Gives the wording of README.md's direction column. The arrows are UTF-8, so the caller wraps the
// text in CharPointer_UTF8 before comparing.
const char* readmeDirection(SysexCodec::Direction direction)
{
    switch (direction)
    {
        case SysexCodec::Direction::toModule:
            return "editor → module";
        case SysexCodec::Direction::fromModule:
            return "module → editor";
        case SysexCodec::Direction::both:
            return "both";
    }
    // Reached only by a value that is none of the enumerators; the empty text then matches no
    // filled cell.
    return "";
}
} // namespace

TEST(SysexCodec, ReadmesMessageTableSaysWhatTheTableInTheCodeSays)
{
    const auto rows = readmeMessageRows();
    // With equal counts and each of the code's names found below, README.md can't hold an extra
    // row either, as long as names don't repeat.
    ASSERT_EQ(rows.size(), SysexCodec::messages.size()) << "README.md's table has other rows than the code's";

    for (const auto& form : SysexCodec::messages)
    {
        SCOPED_TRACE(form.name);
        // Looks rows up by name, so the two tables may list their messages in different orders.
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const ReadmeRow& r) { return r.name == form.name; });
        ASSERT_NE(row, rows.end()) << "not in README.md's table";
        EXPECT_EQ(row->direction, juce::String(juce::CharPointer_UTF8(readmeDirection(form.direction))));
        EXPECT_EQ(row->length, form.length);

        // The bytes the code fixes: the message's start, and all of it when nothing follows.
        Bytes fixed {0xf0};
        // The table's start leaves out the F0, so it is put in front here.
        fixed.insert(fixed.end(), form.start.begin(), form.start.end());
        // If only the F7 is left to add, the message has no variable part and README.md spells it
        // out whole. The probe has 4 + 1 = 5 bytes and gets its F7; request preset has 4 + 1 = 5
        // of 6, so its fixed bytes end before the index.
        if (fixed.size() + 1 == form.length)
            fixed.push_back(0xf7);
        EXPECT_EQ(row->fixedBytes, fixtures::hex(fixed));
    }
}
