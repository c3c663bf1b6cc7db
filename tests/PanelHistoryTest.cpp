// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyPresses.h"
#include "PanelLayout.h"
#include "PanelRig.h"
#include "PresetFile.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::sim;

// Undo and redo on the whole panel, and the marks on the preset buttons, with a simulated module
// on virtual ports.

namespace
{
/** The preset buttons that show the mark, as the screen shows them: "2 5". */
juce::String presetsMarkedOnScreen(PanelRig& rig)
{
    // One pixel per button decides, compared for the exact colour, so both the snapshot and
    // changedMark(n) have to be in the panel's own coordinates.
    const auto image = rig.panel->createComponentSnapshot(PanelLayout::panel);
    juce::StringArray numbers;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (image.getPixelAt(PanelLayout::changedMark(n).x, PanelLayout::changedMark(n).y) ==
            juce::Colour(PanelLayout::changedMarkColour))
            numbers.add(juce::String(n));
    return numbers.joinIntoString(" ");
}

/** The same as a screen reader finds it in the buttons' descriptions. */
juce::String presetsMarkedForAScreenReader(PanelRig& rig)
{
    juce::StringArray numbers;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        // Either phrase counts as marked, because the mark outlasts an upload: a preset that was
        // sent keeps it until the module has confirmed what it holds.
        const auto description = rig.presetButton(n).getDescription();
        if (description.contains("changed since the module last had it") ||
            description.contains("sent to the module, not confirmed"))
            numbers.add(juce::String(n));
    }
    return numbers.joinIntoString(" ");
}

::testing::AssertionResult marked(PanelRig& rig, const juce::String& expected)
{
    // Both readings are taken before either is compared, so a failure names both and shows whether
    // the drawing or the description is wrong.
    const auto onScreen = presetsMarkedOnScreen(rig), spoken = presetsMarkedForAScreenReader(rig);
    if (onScreen == expected && spoken == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "marked on screen \"" << onScreen << "\", for a screen reader \"" << spoken
                                         << "\", expected \"" << expected << "\"";
}
} // namespace

TEST(PanelHistory, UndoBringsBackAnEditTheHandshakeOverwroteAndAnUploadSendsIt)
{
    const auto fromModule = randomPresets(79);
    PanelRig rig(fromModule);
    EXPECT_TRUE(marked(rig, "")) << "nothing exchanged yet";
    rig.chooseOutput(PanelRig::moduleOutId);
    // Choosing the output starts the handshake, and its dump fills the store; the comparisons
    // below hold only once that exchange has settled.
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(samePresets(rig.presetsStored(), fromModule));
    EXPECT_TRUE(marked(rig, ""));

    rig.clickPreset(2);
    rig.editCell(3, 4, 111);
    auto edited = fromModule;
    // The expected set is changed by hand, not read from the store. Presets count from 1 on the
    // panel and from 0 in the array, so preset 2 is index 1.
    edited.getReference(1).buttons.getReference(4).cc = 111;
    EXPECT_TRUE(marked(rig, "2"));

    // Another port and back: the handshake's dump replaces the edit.
    rig.chooseOutput(PanelRig::otherOutId);
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(samePresets(rig.presetsStored(), fromModule));
    EXPECT_TRUE(samePreset(rig.presetShown(), fromModule[1]));
    EXPECT_TRUE(marked(rig, ""));

    // Emptied here so that the check after the undo sees only what the undo itself might send, not
    // the handshake's messages.
    rig.bus.clearSent(PanelRig::moduleOut);
    // The latest step is the handshake's replacement, not the edit, so one undo restores 111. The
    // module still holds the old value, hence the mark on 2.
    press(rig, ctrl('z'));
    EXPECT_TRUE(rig.sentTo(PanelRig::moduleOut).empty()) << "an undo sends nothing";
    EXPECT_TRUE(samePresets(rig.presetsStored(), edited));
    EXPECT_TRUE(samePreset(rig.presetShown(), edited[1]));
    EXPECT_TRUE(marked(rig, "2"));

    press(rig, ctrl('u'));
    EXPECT_TRUE(samePreset(rig.module.getPresets()[1], edited[1]));
    EXPECT_TRUE(marked(rig, "2")) << "sent, not yet shown by the module";
    // Sending alone doesn't clear the mark, even though the module already holds the edit; the
    // compare does, once it has found both sides equal.
    press(rig, ctrl('k'));
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(samePresets(rig.presetsStored(), edited)) << "a compare replaces nothing";
    EXPECT_TRUE(marked(rig, ""));
}

TEST(PanelHistory, UndoAndRedoShowThePresetTheStepChanged)
{
    PanelRig rig;
    rig.clickPreset(4);
    rig.editCell(2, 0, 13);
    // Choosing a preset is no step in the history: the single undo below skips it, reverts the
    // edit in preset 4 and moves the selection from 7 back to 4.
    rig.clickPreset(7);
    const auto edited = rig.presetsStored();

    press(rig, ctrl('z'));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 4);
    EXPECT_TRUE(rig.presetButton(4).getToggleState());
    EXPECT_FALSE(rig.presetButton(7).getToggleState());
    EXPECT_TRUE(samePresets(rig.presetsStored(), fixtures::defaultPresets()));
    EXPECT_TRUE(samePreset(rig.presetShown(), fixtures::defaultPresets()[3]));

    for (const auto& redoKey : {ctrl('z', true), ctrl('y')})
    {
        // Each round starts and ends with the edit undone, so the second key has something to redo
        // too. Choosing preset 1 first makes the jump to 4 visible and must not discard the redo.
        rig.clickPreset(1);
        press(rig, redoKey);
        EXPECT_EQ(rig.panel->getSelectedPreset(), 4);
        EXPECT_TRUE(samePresets(rig.presetsStored(), edited));
        EXPECT_TRUE(samePreset(rig.presetShown(), edited[3]));
        press(rig, ctrl('z'));
    }

    // Nothing left to undo: nothing moves.
    rig.clickPreset(6);
    press(rig, ctrl('z'));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 6);
    EXPECT_TRUE(samePresets(rig.presetsStored(), fixtures::defaultPresets()));
}

TEST(PanelHistory, UndoOfARequestBringsBackThePresetItReplaced)
{
    const auto fromModule = randomPresets(83);
    PanelRig rig(fromModule);
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());

    auto later = fromModule;
    later.set(5, randomPresets(89)[5]);
    // Changed at the module's end only, and only in preset 6 (index 5), so requesting that one
    // preset is enough to make the whole store equal `later`.
    rig.module.withModule([&](SimulatedModule& m) { m.setPresets(later); });
    rig.clickPreset(6);
    rig.click(PanelLayout::requestPreset.name);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(samePresets(rig.presetsStored(), later));

    // Moves the selection off preset 6, so that finding it there again shows the undo brought it
    // back.
    rig.clickPreset(2);
    press(rig, ctrl('z'));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 6);
    EXPECT_TRUE(samePresets(rig.presetsStored(), fromModule));
    EXPECT_TRUE(samePreset(rig.presetShown(), fromModule[5]));
    // The mark compares with what the module sent last, which is `later`; the undo put the older
    // preset 6 back in the store, so the two differ.
    EXPECT_TRUE(marked(rig, "6")) << "the module holds what it sent last";
}

TEST(PanelHistory, UndoOfALoadBringsBackWhatWasShownBefore)
{
    ScratchFolder scratch;
    const auto inFile = randomPresets(97);
    const auto file = scratch.folder.getChildFile("presets.xml");
    ASSERT_TRUE(PresetFile::write(*PresetDocument::createPresetFile(inFile), file).wasOk());

    PanelRig rig;
    rig.clickPreset(3);
    // An edit before the load gives the history two steps: one undo must take back the load alone
    // and leave the 42 in place.
    rig.editCell(3, 2, 42);
    const auto edited = rig.presetsStored();
    // Set before the click, since the load takes its file from the dialog's answer.
    rig.dialogs->fileToOpen = file;
    rig.click(PanelLayout::load.name);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(samePresets(rig.presetsStored(), inFile));

    press(rig, ctrl('z'));
    EXPECT_TRUE(samePresets(rig.presetsStored(), edited));
    EXPECT_TRUE(samePreset(rig.presetShown(), edited[2]));
    EXPECT_FALSE(rig.panel->getPresetStore().isShowingArrivedPresets());
    // Preset 3 still carries its edit but has no mark: no output was chosen, so there is no module
    // content for it to differ from.
    EXPECT_TRUE(marked(rig, "")) << "nothing exchanged with the module";

    press(rig, ctrl('y'));
    EXPECT_TRUE(samePresets(rig.presetsStored(), inFile));
    EXPECT_TRUE(samePreset(rig.presetShown(), inFile[2]));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 3);
}
