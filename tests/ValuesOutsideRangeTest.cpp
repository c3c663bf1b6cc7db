// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelRig.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "PresetFixtures.h"
#include "PresetStore.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace pentrix::core;

// Values no cell offers, which only a preset file can bring: the editor keeps them as they are and
// an XML file holds them, but no dump carries them, since seven bits would make 200 another value.

namespace
{
const juce::String dash = juce::String::fromUTF8("\xe2\x80\x93");

/** The defaults with channel 200 on preset 3's button 4 and CC 0 on preset 5's button 1. */
juce::Array<Preset> presetsWithValuesOutsideRange()
{
    // Array indexes count from 0 while presets and buttons count from 1 in messages, so
    // getReference(2) with getReference(3) is preset 3, button 4.
    auto presets = fixtures::defaultPresets();
    presets.getReference(2).buttons.getReference(3).ch = 200;
    presets.getReference(4).buttons.getReference(0).cc = 0;
    return presets;
}

// Finds the mark through the preset button's description text, so a change to that wording breaks
// each check that uses this. The preset number counts from 1.
bool markShown(PanelRig& rig, int preset)
{
    return rig.presetButton(preset).getDescription().contains("changed since the module last had it");
}
} // namespace

TEST(ValuesOutsideRange, FromAFileAreNeitherUploadedNorWrittenToASyxAndAnXmlSaveKeepsThem)
{
    ScratchFolder scratch;
    PanelRig rig;
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.panel->isConnected());

    const auto presets = presetsWithValuesOutsideRange();
    // The path has to be in place before the click on load, which takes its file from the dialogs
    // object instead of asking a user.
    rig.dialogs->fileToOpen = scratch.folder.getChildFile("outside.xml");
    ASSERT_TRUE(PresetFile::write(*PresetDocument::createPresetFile(presets), rig.dialogs->fileToOpen).wasOk());
    rig.click("load");
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.messages->takeText(), "");
    ASSERT_TRUE(samePresets(rig.presetsStored(), presets));
    ASSERT_TRUE(markShown(rig, 3) && markShown(rig, 5));
    // Drops what has gone to the module so far, so that the checks on sent messages below count
    // uploads alone.
    rig.bus.clearSent(PanelRig::moduleOut);

    const auto channel200 = "Preset 3, button 4: channel 200 is outside 1" + dash + "16.";
    struct Case
    {
        int preset;
        const char* button;
        juce::String warning;
    };
    // The last row has preset 1 on show, whose own values all fit: uploading everything still
    // fails, and the warning names only preset 3, the first of the two presets with a value
    // outside its range.
    const Case cases[] = {
        {3, "upload preset", "error uploading preset!: " + channel200},
        {5, "upload preset", "error uploading preset!: Preset 5, button 1: CC 0 is outside 1" + dash + "127."},
        {1, "upload", "error uploading presets!: " + channel200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.warning);
        rig.clickPreset(c.preset);
        rig.click(c.button);
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.messages->takeText(), c.warning);
        EXPECT_TRUE(rig.sentTo(PanelRig::moduleOut).empty());
        EXPECT_TRUE(markShown(rig, 3) && markShown(rig, 5)) << "the module holds nothing new";
    }

    // A preset whose values all fit still goes.
    rig.clickPreset(2);
    // 99 lies within 1 to 127, so it can go out as a CC. The edit makes preset 2 differ from the
    // module, which gives the upload a mark to clear.
    rig.editCell(3, 0, 99);
    ASSERT_TRUE(markShown(rig, 2));
    rig.click("upload preset");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.messages->takeText(), "");
    // One preset goes out as one message. The refused uploads before it added nothing to this
    // count.
    EXPECT_EQ(rig.sentTo(PanelRig::moduleOut).size(), 1u);
    EXPECT_FALSE(markShown(rig, 2));

    // An edit that is in no file and not on the module, so that a save has something to mark.
    rig.clickPreset(6);
    rig.editCell(3, 0, 99);
    const auto& store = rig.panel->getPresetStore();
    ASSERT_TRUE(store.hasUnsavedPresets());
    const auto syx = scratch.folder.getChildFile("outside.syx");
    rig.dialogs->fileToSave = syx;
    rig.click("save");
    // Preset 6 is on show and its values fit, but a save covers all the presets, so the channel
    // 200 in preset 3 stops it.
    EXPECT_EQ(rig.messages->takeText(), "error saving file!: " + channel200);
    EXPECT_FALSE(syx.exists());
    EXPECT_TRUE(store.hasUnsavedPresets()) << "nothing was written, so nothing is saved";

    const auto xml = scratch.folder.getChildFile("kept.xml");
    rig.dialogs->fileToSave = xml;
    rig.click("save");
    EXPECT_EQ(rig.messages->takeText(), "");
    std::unique_ptr<juce::XmlElement> written;
    // Reads the values back from disk, so the checks below prove what the file holds and not just
    // what the store kept.
    ASSERT_TRUE(PresetFile::read(xml, written).wasOk());
    const auto readBack = PresetDocument::readPresets(*written);
    // Compared with the store and not with `presets`, because presets 2 and 6 were edited after
    // the load.
    EXPECT_TRUE(samePresets(readBack, rig.presetsStored()));
    EXPECT_EQ(readBack[2].buttons[3].ch, 200);
    EXPECT_EQ(readBack[4].buttons[0].cc, 0);
    EXPECT_FALSE(store.hasUnsavedPresets());
}

TEST(ValuesOutsideRange, EachBoundIsNamedWithThePresetButtonAndValue)
{
    struct Case
    {
        int ch, cc;
        juce::String reason;
    };
    // Both ends of each range pass and the numbers next to them fail. With 300 in both places only
    // the channel is reported, as it is checked before the CC.
    const Case cases[] = {
        {1, 1, ""},
        {16, 127, ""},
        {0, 5, "Preset 7, button 10: channel 0 is outside 1" + dash + "16."},
        {17, 5, "Preset 7, button 10: channel 17 is outside 1" + dash + "16."},
        {-3, 5, "Preset 7, button 10: channel -3 is outside 1" + dash + "16."},
        {4, 0, "Preset 7, button 10: CC 0 is outside 1" + dash + "127."},
        {4, 128, "Preset 7, button 10: CC 128 is outside 1" + dash + "127."},
        {300, 300, "Preset 7, button 10: channel 300 is outside 1" + dash + "16."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        auto presets = fixtures::defaultPresets();
        // Replaces the whole button with number 10, the channel and the CC. Indexes 6 and 9 are
        // the preset 7, button 10 of the messages.
        presets.getReference(6).buttons.getReference(9) = {10, c.ch, c.cc};
        EXPECT_EQ(PresetDocument::findValueOutsideRange(presets), c.reason);
        // For a single preset with 0 as its number, the message leaves the preset out and starts
        // at the button: "Button 10: CC 0 is outside...".
        EXPECT_EQ(PresetDocument::findValueOutsideRange(presets[6], 0), c.reason.replace("Preset 7, button", "Button"));

        PresetStore store;
        store.loadKept(presets);
        // upload counts presets from 0, so 6 is the preset changed above. It returns a value only
        // for the rows without a reason.
        EXPECT_EQ(store.upload(6).has_value(), c.reason.isEmpty()) << "the store sends no other value either";
    }
}

TEST(ValuesOutsideRange, NumbersThatWouldReadAsOtherNumbersAreRefusedAndUnusualOnesLoad)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        // Empty: the file loads, with `loaded` on preset 2's button 3.
        const char* refusal;
        int loaded;
    };
    // 4294967297 is 2 to the power 32 plus 1 and would wrap to 1 in 32 bits; 1.9 cut short would
    // also be 1. The last two rows load although no cell offers them: reading asks for a whole
    // number that fits an int, not for one within range.
    const Case cases[] = {
        {"Ch", "4294967297", "Preset 2, button 3: the channel \"4294967297\" is not a whole number.", 0},
        {"CC", "1.9", "Preset 2, button 3: the CC \"1.9\" is not a whole number.", 0},
        {"Ch", "0x10", "Preset 2, button 3: the channel \"0x10\" is not a whole number.", 0},
        {"Button", "3a", "Preset 2, button 3: the button number \"3a\" is not a whole number.", 0},
        {"CC", "99999999999999999999", "Preset 2, button 3: the CC \"99999999999999999999\" is not a whole number.", 0},
        {"Ch", "007", "", 7},
        {"CC", "-1", "", -1},
        {"Ch", "2147483647", "", 2147483647},
    };
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("numbers.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.attribute) + "=" + c.text);
        auto document = PresetDocument::createPresetFile(fixtures::defaultPresets());
        // Child element 2 is the third button, the same one that getPresets()[1].buttons[2] reads
        // after the load.
        document->getChildByName("PRESET2")->getChildElement(2)->setAttribute(c.attribute, c.text);
        ASSERT_TRUE(PresetFile::write(*document, file).wasOk());

        PresetStore store;
        const auto before = store.getPresets();
        const auto result = store.load(file);
        if (juce::String(c.refusal).isNotEmpty())
        {
            EXPECT_EQ(result.getErrorMessage(), c.refusal);
            // One bad number refuses the whole file, and the store keeps all the presets it had.
            EXPECT_TRUE(samePresets(store.getPresets(), before));
        }
        else
        {
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            const auto& button = store.getPresets()[1].buttons[2];
            // The Button row is refused above and never gets here, so an attribute other than CC
            // is Ch.
            EXPECT_EQ(juce::String(c.attribute) == "CC" ? button.cc : button.ch, c.loaded);
        }

        // A paste reads numbers the same way.
        auto element = PresetDocument::createPresetElement(&fixtures::defaultPresets().getReference(1), 2);
        element->getChildElement(2)->setAttribute(c.attribute, c.text);
        Preset pasted;
        const auto pastedResult =
            PresetFile::parsePreset(element->toString(juce::XmlElement::TextFormat().withoutHeader()), pasted);
        // A pasted preset has no number of its own, so its refusal starts at "Button 3". For the
        // rows that load, the paste's result is not checked.
        if (juce::String(c.refusal).isNotEmpty())
            EXPECT_EQ(pastedResult.getErrorMessage(),
                      juce::String(c.refusal).replace("Preset 2, button 3", "Button 3"));
    }
}
