// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiInbox.h"
#include "PresetFile.h"
#include "PresetFileShapes.h"
#include "PresetFixtures.h"
#include "PresetStoreProbe.h"
#include "ScratchFolder.h"
#include "SysexFile.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;

// Presets that leave the editor and come back: SysEx files, one preset as text, and the two ways
// the store used to lose track (a ConfigDump that skips buttons, a padded file kept whole).

namespace
{
using Bytes = SysexCodec::Bytes;
using storeprobe::describe;
using storeprobe::describeStore;
using storeprobe::valuesOf;

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The generator starts from a fixed seed, so a failing case can be repeated; different seeds keep
// the presets of different tests apart.
juce::Array<Preset> randomOnes(int seed)
{
    juce::Random random(seed);
    return fixtures::randomPresets(random, 1, 16);
}

class PresetTravel : public storeprobe::StoreOnScreen
{
protected:
    juce::File write(const juce::String& name, const Bytes& bytes)
    {
        const auto file = scratch.folder.getChildFile(name);
        // An EXPECT and not an ASSERT, because gtest's fatal checks return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        return file;
    }

    /** "title: text" of the oldest warning the user was given and has not been read here, or empty. */
    juce::String takeWarning() { return messages->takeText(); }

    ScratchFolder scratch;
};
} // namespace

//==============================================================================
TEST_F(PresetTravel, ASyxSaveIsTheNineDumpsOfUploadAllAndLoadsBackAsOneStep)
{
    const auto presets = randomOnes(3);
    store.loadKept(presets);
    const auto file = scratch.folder.getChildFile("presets.SYX");
    // The target already exists, so the save has to replace its content and not add to it. The
    // upper-case extension must still select the SysEx form.
    ASSERT_TRUE(file.replaceWithText("an older file"));

    files.save(file);

    juce::MemoryBlock saved;
    ASSERT_TRUE(file.loadFileAsData(saved));
    Bytes expected;
    for (int index = 0; index < SysexCodec::numPresets; ++index)
    {
        // Written out byte by byte and not with PresetDumps, so that a mistake in the encoder
        // cannot hide by appearing on both sides.
        Bytes dump {0xf0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(index)};
        for (const auto& button : presets[index].buttons)
            dump.insert(dump.end(), {static_cast<std::uint8_t>(button.ch), static_cast<std::uint8_t>(button.cc)});
        dump.push_back(0xf7);
        expected = joined({expected, dump});
    }
    // Nine dumps of 26 bytes each: five for the head, twenty for the ten buttons and one for F7.
    ASSERT_EQ(saved.getSize(), 234u);
    EXPECT_EQ(fixtures::hex(Bytes(saved.begin(), saved.end())), fixtures::hex(expected));
    EXPECT_EQ(scratch.folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file is left";

    // The store goes back to the defaults first; otherwise loading the file would change nothing
    // and the checks below would prove nothing.
    store.loadKept(fixtures::defaultPresets());
    switchTo(6);
    files.load(file);
    EXPECT_EQ(takeWarning(), "");
    EXPECT_EQ(describe(store.getPresets()), describe(presets));
    EXPECT_TRUE(waitUntilShown(valuesOf(presets[5])));

    // A single undo must bring back all nine presets, although the file holds nine separate
    // messages.
    store.undo();
    EXPECT_EQ(describe(store.getPresets()), describe(fixtures::defaultPresets()));
}

TEST_F(PresetTravel, EachDumpFormInAFileChangesWhatItCarriesWhateverTheFileIsCalled)
{
    const auto module = randomOnes(5), defaults = fixtures::defaultPresets();
    auto partialConfig = PresetDumps::encodeConfigDump(module);
    // Triplet 42 is 4 × 10 + 2, the third button of the fifth preset, and its button number stands
    // at byte 127. Zero names no button, so this button keeps its default.
    partialConfig[1 + 3 * 42] = 0; // preset 5, button 3 is skipped
    const auto expectedPartial = fixtures::afterDumps(defaults, {partialConfig});
    auto twoPresets = defaults;
    // Indexes 1 and 7 are presets 2 and 8. In the file below preset 8 comes first and other
    // messages stand around the two, so neither order nor neighbours may matter.
    twoPresets.set(1, module[1]);
    twoPresets.set(7, module[7]);

    struct Case
    {
        const char* name;
        Bytes bytes;
        juce::Array<Preset> expected;
    };
    const Case cases[] = {
        {"an AllPresetsDump", PresetDumps::encodeAllPresetsDump(module), module},
        {"a ConfigDump", PresetDumps::encodeConfigDump(module), module},
        {"a ConfigDump that skips a button", partialConfig, expectedPartial},
        {"two PresetDumps among handshake messages",
         joined({SysexCodec::probe(), PresetDumps::encodePresetDump(module[7], 7), SysexCodec::probeReply(),
                 SysexCodec::requestPreset(1), PresetDumps::encodePresetDump(module[1], 1)}),
         twoPresets},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        store.loadKept(defaults);
        switchTo(2);
        // The extension says nothing about SysEx, so the form has to be told from the bytes.
        files.load(write("recorded.bin", c.bytes));

        EXPECT_EQ(takeWarning(), "");
        EXPECT_EQ(describe(store.getPresets()), describe(c.expected));
        EXPECT_TRUE(waitUntilShown(valuesOf(c.expected[1])));
        EXPECT_FALSE(store.differsFromModule(2)) << "a file tells nothing of the module";
        store.undo();
        EXPECT_EQ(describe(store.getPresets()), describe(defaults)) << "one undo step";
    }
}

TEST_F(PresetTravel, ASyxFileThatIsNotAllPresetDumpsIsRefusedWithItsReasonAndNothingChanges)
{
    const auto dump = PresetDumps::encodePresetDump(randomOnes(7)[0], 0);
    auto highByte = dump;
    // Byte 9 is the channel of the third button. Data bytes in a SysEx message must stay below 80
    // hex.
    highByte[9] = 0x85;
    auto indexTen = dump;
    indexTen[4] = 9;
    Bytes large;
    // Whole valid dumps are added until the size first passes the limit, by 26 bytes at most, so
    // size is the only reason to refuse this file.
    while (large.size() <= static_cast<std::size_t>(SysexFile::maxFileSize))
        large = joined({large, dump});

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // Several cases begin with a good dump before the bad part. A loader that applied messages as
    // it read them would have changed the first preset by then, and the comparison would show it.
    const Case cases[] = {
        {"a message cut short", Bytes(dump.begin(), dump.end() - 3), "broken"},
        {"a dump followed by a message cut short", joined({dump, Bytes {0xf0, 0x64}}), "broken"},
        {"bytes between messages", joined({dump, Bytes {0x00}, dump}), "should start"},
        {"a data byte of 85", highByte, "data byte of 80 or above"},
        {"a message the editor does not know", joined({dump, Bytes {0xf0, 0x43, 0x10, 0xf7}}), "not one the editor"},
        {"a PresetDump for a tenth preset", indexTen, "not one the editor"},
        {"handshake messages only", joined({SysexCodec::probe(), SysexCodec::probeReply()}), "no preset message"},
        {"more than 64 KiB of dumps", large, "larger than"},
        {"an empty file", Bytes {0xf0}, "broken"},
    };

    store.loadKept(randomOnes(9));
    switchTo(4);
    // An edit on top of the loaded presets, so that a refused file is also seen to leave the
    // user's own changes alone.
    pick(3, 2, 77);
    const auto before = describeStore(table);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        files.load(write("refused.syx", c.bytes));
        // Taken once per case, so the next case reads its own warning and not one left over from
        // this case.
        const auto warning = takeWarning();
        EXPECT_TRUE(warning.startsWith("error loading file!")) << warning;
        EXPECT_TRUE(warning.contains(c.reason)) << warning;
        EXPECT_EQ(describeStore(table), before);
    }
}

TEST_F(PresetTravel, RealtimeBytesInASyxArePassedOverWhereverTheyStand)
{
    const auto module = randomOnes(23), other = randomOnes(24);
    const auto all = PresetDumps::encodeAllPresetsDump(module), one = PresetDumps::encodePresetDump(other[7], 7);
    auto allWithClock = all;
    // Each insert asks for begin() anew, since the one before may have moved the vector's storage.
    // The second offset, 60, already counts the byte added here.
    allWithClock.insert(allWithClock.begin() + 1, 0xf8);  // right after F0
    allWithClock.insert(allWithClock.begin() + 60, 0xfe); // between a channel and its CC
    auto oneWithClock = one;
    oneWithClock.insert(oneWithClock.end() - 1, {0xff, 0xfa}); // right before F7

    const auto plain = write("plain.syx", joined({all, one}));
    // Real-time bytes also stand between the two messages and after the last one. MIDI lets them
    // appear anywhere, even inside a SysEx message, while another stray byte between messages is
    // refused.
    const auto clocked = write("clocked.syx", joined({allWithClock, Bytes {0xf8, 0xfc}, oneWithClock, Bytes {0xf8}}));

    files.load(plain);
    ASSERT_EQ(takeWarning(), "");
    const auto expected = store.getPresets();
    // Makes sure that the file without the extra bytes was read to its end: the single dump comes
    // second, so its preset 8 must have replaced the one from the dump of all.
    ASSERT_EQ(expected[7].buttons[0].cc, other[7].buttons[0].cc);

    // Without this the presets from the plain file would still be there, and the second load could
    // do nothing and pass.
    store.loadKept(fixtures::defaultPresets());
    files.load(clocked);
    EXPECT_EQ(takeWarning(), "");
    EXPECT_EQ(describe(store.getPresets()), describe(expected));
    store.undo();
    EXPECT_EQ(describe(store.getPresets()), describe(fixtures::defaultPresets())) << "one step";
}

//==============================================================================
TEST(PresetText, IsOnePresetElementAndReadsBack)
{
    // The fifth preset is written under the number 5. The number given, not the preset, decides
    // the element's name.
    const auto preset = randomOnes(11)[4];
    const auto text = PresetFile::presetText(preset, 5);
    EXPECT_TRUE(text.startsWith("<PRESET5>")) << text;

    Preset back;
    const auto parsed = PresetFile::parsePreset(text, back);
    ASSERT_TRUE(parsed.wasOk()) << parsed.getErrorMessage();
    EXPECT_EQ(valuesOf(back), valuesOf(preset));

    auto file = juce::parseXML(text);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getNumChildElements(), 10);
    EXPECT_EQ(file->getChildElement(9)->getStringAttribute("Button"), "10");
}

TEST(PresetText, AnythingButOnePresetIsRefusedWithAReason)
{
    const auto preset = randomOnes(13)[0];
    const auto one = PresetFile::presetText(preset, 1);
    const int lastItem = one.indexOf("<ITEM Button=\"10\"");
    // Cuts from the start of the tenth ITEM up to and including its "/>", hence the + 2. The
    // search relies on presetText writing Button as the first attribute, and so does the case that
    // renames an ITEM.
    const auto nineItems = one.replaceSection(lastItem, one.indexOf(lastItem, "/>") + 2 - lastItem, "");
    const auto withChild = one.replace("</PRESET1>", "<ITEM Button=\"11\" Ch=\"1\" CC=\"1\"/></PRESET1>");

    struct Case
    {
        const char* name;
        juce::String text;
        const char* reason;
    };
    // Apart from the first two, the cases are well-formed XML, so they are refused for their shape
    // or length and not by the parser. Renaming PRESET1 changes both the opening and the closing
    // tag, and an ITEM closes itself, so changing its first word is enough.
    const Case cases[] = {
        {"nothing", "", "no text"},
        {"plain words", "copy this", "not well-formed"},
        {"a whole preset file", juce::String(presetshapes::savedFile(randomOnes(1))), "not one preset"},
        {"eleven ITEMs", withChild, "not one preset"},
        {"nine ITEMs", nineItems, "not one preset"},
        {"another element around the preset", "<P>" + one + "</P>", "not one preset"},
        {"a tenth preset", one.replace("PRESET1", "PRESET10"), "not one preset"},
        {"a child that is no ITEM", one.replace("<ITEM Button=\"4\"", "<BUTTON Button=\"4\""), "not one preset"},
        {"a preset padded past the bound",
         one.replace("</PRESET1>", juce::String::repeatedString(" ", 20000) + "</PRESET1>"), "longer than"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Preset pasted;
        const auto parsed = PresetFile::parsePreset(c.text, pasted);
        const auto reason = parsed.getErrorMessage();
        EXPECT_TRUE(parsed.failed());
        EXPECT_TRUE(reason.contains(c.reason)) << reason;
    }
}

TEST_F(PresetTravel, APasteIsOneStepOverTheShownPresetAndSendsNothing)
{
    const auto other = randomOnes(15);
    switchTo(7);
    pick(2, 0, 9);
    // Taken after the edit, so the undo below has to stop at the edited preset and not go back to
    // the defaults.
    const auto beforePaste = store.getPresets();

    const auto changed = store.replaceShownPreset(other[2]);

    auto expected = beforePaste;
    // The shown preset 7 has index 6. The change that replaceShownPreset reports names it by its
    // number, 7.
    expected.set(6, other[2]);
    EXPECT_TRUE(changed.contains(7));
    EXPECT_EQ(describe(store.getPresets()), describe(expected));
    EXPECT_TRUE(waitUntilShown(valuesOf(other[2])));
    store.undo();
    EXPECT_EQ(describe(store.getPresets()), describe(beforePaste));
    EXPECT_TRUE(waitUntilShown(valuesOf(beforePaste[6])));
}

//==============================================================================
// A ConfigDump that skips buttons writes only those it carries.
TEST(StoreFaults, AConfigDumpThatSkipsAButtonKeepsAQueuedPresetDumpForIt)
{
    const auto module = randomOnes(17);
    auto skipping = PresetDumps::encodeConfigDump(module);
    // Triplet 22 is 2 × 10 + 2, so its button number is at byte 67.
    skipping[1 + 3 * 22] = 0; // preset 3, button 3 is left out
    // Triplet 80 is the first of preset 9 and now says button 2, as the next triplet does. Preset
    // 9 still has ten triplets, yet button 1 is never named, so counting triplets does not show
    // that a dump is complete.
    skipping[1 + 3 * 80] = 2; // preset 9 names button 2 twice: button 1 is left out
    Preset sent = module[2];
    // CC 99 on button 3 is carried by the first message only. If the later ConfigDump pushed that
    // message out of the queue, the value would be lost.
    sent.buttons.getReference(2) = {3, 11, 99};
    const auto presetDump = PresetDumps::encodePresetDump(sent, 2);

    std::vector<MidiInbox::Update> received;
    {
        // The callback writes to a vector declared outside this block, so the vector outlives the
        // inbox. Both messages are posted before anything is delivered, which gives the inbox the
        // chance to merge or drop them.
        MidiInbox inbox([&](const MidiInbox::Update& update) { received.push_back(update); });
        inbox.post(EditorProtocol::decodeDump(presetDump.data(), presetDump.size()));
        inbox.post(EditorProtocol::decodeDump(skipping.data(), skipping.size()));
        inbox.deliverNow();
    }

    auto applied = fixtures::defaultPresets();
    // The updates are applied in the order they were delivered. How many there are is left open;
    // only the final values must match those of both messages applied one after the other.
    for (const auto& update : received)
        PresetDumps::storeValues(update.values, applied);
    const auto expected = fixtures::afterDumps(fixtures::defaultPresets(), {presetDump, skipping});
    EXPECT_EQ(describe(applied), describe(expected));
    EXPECT_EQ(applied[2].buttons[2].cc, 99);
}

TEST(StoreFaults, DumpsThatEachSkipAnotherButtonStayBoundedAndEndAsSent)
{
    std::vector<Bytes> posted;
    std::vector<MidiInbox::Update> received;
    {
        MidiInbox inbox([&](const MidiInbox::Update& update) { received.push_back(update); });
        for (int i = 0; i < 200; ++i)
        {
            auto dump = PresetDumps::encodeConfigDump(randomOnes(100 + i));
            // The skipped triplet moves on with each dump and starts again after ninety, so 200
            // dumps go through all positions twice and the first twenty a third time. No dump on
            // its own replaces everything the one before it carried.
            dump[static_cast<std::size_t>(1 + 3 * (i % 90))] = 0;
            posted.push_back(dump);
            inbox.post(EditorProtocol::decodeDump(dump.data(), dump.size()));
        }
        inbox.deliverNow();
    }

    // The queue may not grow with the number of dumps, so the inbox has to merge them, and the
    // comparison below checks that merging loses no value.
    EXPECT_LE(received.size(), MidiInbox::maxPending);
    auto applied = fixtures::defaultPresets();
    for (const auto& update : received)
        PresetDumps::storeValues(update.values, applied);
    EXPECT_EQ(describe(applied), describe(fixtures::afterDumps(fixtures::defaultPresets(), posted)));
}

TEST(StoreFaults, AConfigDumpMarksAsHeldOnlyTheButtonsItCarried)
{
    PresetStore store;
    auto skipping = PresetDumps::encodeConfigDump(randomOnes(19));
    // Triplet 60 is the first of preset 7, so the module never tells its button 1.
    skipping[1 + 3 * 60] = 0; // preset 7, button 1

    store.applyDump(EditorProtocol::decodeDump(skipping.data(), skipping.size()));
    ASSERT_FALSE(store.differsFromModule(7));
    EXPECT_TRUE(store.hasUnsavedPresets()) << "the module did not tell all ninety values";

    store.showPreset(7);
    const int button1 = store.getPresets()[6].buttons[0].cc;
    // The remainder plus 1 always gives another CC between 1 and 127: 5 becomes 6, and 127 becomes
    // 1. The edit is therefore a real change within range.
    store.edit(0, PresetStore::Column::cc, button1 % 127 + 1);
    EXPECT_FALSE(store.differsFromModule(7)) << "button 1 of preset 7 is not known to be held";
    // Row 1 is button 2, which the dump did carry, so here the store has a value to compare with
    // and must report the difference.
    store.edit(1, PresetStore::Column::cc, store.getPresets()[6].buttons[1].cc % 127 + 1);
    EXPECT_TRUE(store.differsFromModule(7));
}

TEST_F(PresetTravel, TheLargestFileThatLoadsKeepsWhatASavedFileHolds)
{
    const auto presets = randomOnes(21);
    // One root, and for each of the nine presets its own element plus ten ITEMs, 100 in all. The
    // extra elements fill the file up to exactly the largest number allowed.
    const auto elementsInAFile = static_cast<std::size_t>(1 + 9 * 11);
    const auto text = presetshapes::withExtraElements(presets, PresetFile::maxElements - elementsInAFile);
    const auto file = write("largest.xml", Bytes(text.begin(), text.end()));

    files.load(file);

    EXPECT_EQ(takeWarning(), "");
    EXPECT_EQ(describe(store.getPresets()), describe(presets));
    // The buttons are counted over all presets, so an extra element that was kept as an eleventh
    // button anywhere would raise the sum above ninety.
    int buttons = 0;
    for (const auto& preset : store.getPresets())
        buttons += preset.buttons.size();
    EXPECT_EQ(buttons, SysexCodec::numMappings);
    EXPECT_EQ(table.getNumRows(), SysexCodec::numButtons);
    EXPECT_TRUE(waitUntilShown(valuesOf(presets[0])));
}
