// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandRegistry.h"
#include "DataHome.h"
#include "KeptWorkFolder.h"
#include "KeyPresses.h"
#include "PanelRig.h"
#include "PresetFile.h"
#include "PresetFileShapes.h"
#include "PresetFixtures.h"
#include "RecoveryFile.h"
#include "ScratchFolder.h"
#include "SysexFile.h"
#include "TableCells.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::app;

// Presets moving on the whole panel: copy and paste between two editors, a dropped file, and the
// presets an earlier run kept.

namespace
{
// Opaque ARGB, in the packed form that getARGB returns for a pixel of the panel's snapshot.
constexpr juce::uint32 dropYellow = 0xfff5c518;

/** "title: text" of the oldest warning the panel gave and has not been read here, or empty. */
juce::String takeWarning(PanelRig& rig)
{
    return rig.messages->takeText();
}

// juce::Random repeats its sequence for a given seed, so a failing test meets the same numbers on
// its next run. Tests that need two different sets pass two different seeds.
juce::Array<Preset> randomOnes(int seed)
{
    juce::Random random(seed);
    return fixtures::randomPresets(random, 1, 16);
}

/** The data folder of one test: the panels' recovery files go there. */
struct DataHome
{
    // The old value is read in the initialiser list, before the body points the data folder at the
    // scratch one. Read any later, it would be the scratch path, and the destructor would put that
    // back.
    DataHome() : previous(juce::SystemStats::getEnvironmentVariable("PENTRIX_DATA_HOME", {}))
    {
        datahome::use(scratch.folder);
    }
    // A destructor's body runs before the members go, so the variable is put back while the
    // scratch folder still exists.
    ~DataHome() { datahome::setVariable("PENTRIX_DATA_HOME", previous); }

    // Asks for the location on each call, so it must be called while the variable points at the
    // scratch folder. The tests then write to the same place the panel reads.
    juce::File recoveryFile() const { return RecoveryFile::defaultLocation(); }

    ScratchFolder scratch;
    juce::String previous;
};

/** The text the panel shows in its notice, or empty while none shows. */
juce::String noticeOf(PanelRig& rig)
{
    auto& notice = rig.panel->getNotice();
    return notice.isVisible() ? notice.getText() : juce::String();
}
} // namespace

//==============================================================================
TEST(PanelTravel, CtrlCAndCtrlVCarryAPresetBetweenTwoEditorsAsOneStepThatSendsNothing)
{
    // Declared before the rigs and so destroyed after them: a panel that writes its unsaved work
    // as it goes still writes into the scratch folder.
    DataHome home;
    const auto module = randomOnes(31);
    // Both panels start from the same presets, so module also serves as the expected state when
    // the paste is undone in the second one.
    PanelRig from(module), to(module);
    for (auto* rig : {&from, &to})
    {
        rig->chooseOutput(PanelRig::moduleOutId);
        ASSERT_TRUE(rig->settle());
    }
    from.clickPreset(4);
    // Edited before the copy, so that the clipboard has to carry the preset as it now stands and
    // not the one the panel started with.
    from.editCell(3, 5, 120);
    // Buttons count from 1 and the stored array from 0: preset 4 is index 3 here, and preset 2
    // below is index 1.
    const auto copied = from.presetsStored()[3];
    // With other text on the clipboard first, the comparison after Ctrl+C cannot pass on something
    // left there earlier.
    juce::SystemClipboard::copyTextToClipboard("something else");

    auto* cell = cellEditor(from.panel->getPresetTable(), 3, 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->getComboBox().getTooltip().contains("Ctrl+C")) << "the keys are named where presets are edited";
    EXPECT_TRUE(cell->getComboBox().getTooltip().contains("Ctrl+V"));

    press(from, ctrl('c'));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), PresetFile::presetText(copied, 4));

    to.clickPreset(2);
    // Messages sent before this point are cleared, so the empty list checked below speaks of the
    // paste alone.
    to.bus.clearSent(PanelRig::moduleOut);
    press(to, ctrl('v'));

    EXPECT_TRUE(samePreset(to.presetsStored()[1], copied));
    EXPECT_TRUE(samePreset(to.presetShown(), copied));
    EXPECT_TRUE(to.sentTo(PanelRig::moduleOut).empty());
    EXPECT_TRUE(to.presetButton(2).getChildComponent(0)->isVisible()) << "the change mark follows the paste";
    EXPECT_EQ(noticeOf(from), "Preset 4 copied.");
    EXPECT_EQ(noticeOf(to), "Pasted into preset 2.");

    press(to, ctrl('z'));
    EXPECT_TRUE(samePreset(to.presetsStored()[1], module[1]));
    EXPECT_FALSE(to.presetButton(2).getChildComponent(0)->isVisible());
}

TEST(PanelTravel, APasteOfAnythingElseChangesNothingAndSaysSoWithoutABox)
{
    DataHome home;
    PanelRig rig;
    rig.clickPreset(3);
    const auto before = rig.presetsStored();
    // Plain text, a whole saved file where a single preset is expected, and an opening tag
    // repeated 4000 times, which makes 36,000 characters with nothing closed.
    const juce::String clipboards[] = {
        "hello",
        juce::String(presetshapes::savedFile(randomOnes(2))),
        juce::String::repeatedString("<PRESET1>", 4000),
    };
    for (const auto& text : clipboards)
    {
        // Cut to 40 characters, since the last entry would otherwise fill the failure message.
        SCOPED_TRACE(text.substring(0, 40));
        juce::SystemClipboard::copyTextToClipboard(text);
        press(rig, ctrl('v'));
        EXPECT_TRUE(samePresets(rig.presetsStored(), before));
        EXPECT_TRUE(noticeOf(rig).startsWith("Nothing pasted: ")) << noticeOf(rig);
        EXPECT_TRUE(rig.messages->warnings.empty());
    }
}

TEST(PanelTravel, APastedValueNoCellOffersIsRefusedAndChangesNothing)
{
    DataHome home;
    PanelRig rig;
    rig.clickPreset(3);
    const auto before = rig.presetsStored();
    // The plain char constructor of juce::String is meant for ASCII, so the dash goes through
    // fromUTF8 and is joined into each expected text.
    const auto dash = juce::String::fromUTF8("\xe2\x80\x93");
    // The pointer to member lets one loop put a wrong value into either field of a button, next to
    // the notice expected for it.
    struct Case
    {
        int ButtonMapping::*field;
        int value;
        juce::String notice;
    };
    // The values lie just past each end of the ranges: 0 and 17 around 1 to 16, 0 and 128 around 1
    // to 127. Channel 200 is far outside.
    const Case cases[] = {
        {&ButtonMapping::ch, 0, "Button 4: channel 0 is outside 1" + dash + "16."},
        {&ButtonMapping::ch, 17, "Button 4: channel 17 is outside 1" + dash + "16."},
        {&ButtonMapping::ch, 200, "Button 4: channel 200 is outside 1" + dash + "16."},
        {&ButtonMapping::cc, 0, "Button 4: CC 0 is outside 1" + dash + "127."},
        {&ButtonMapping::cc, 128, "Button 4: CC 128 is outside 1" + dash + "127."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.notice);
        // A fresh copy for each case, so no wrong value carries over from the one before. Index 1
        // is preset 2, which matches the number given to presetText.
        auto preset = randomOnes(37)[1];
        // Index 3 is the "Button 4" of the expected notices.
        preset.buttons.getReference(3).*c.field = c.value;
        juce::SystemClipboard::copyTextToClipboard(PresetFile::presetText(preset, 2));
        press(rig, ctrl('v'));
        // The whole preset is refused: neither its other buttons nor a value pulled into range may
        // reach the table.
        EXPECT_TRUE(samePresets(rig.presetsStored(), before));
        EXPECT_EQ(noticeOf(rig), "Nothing pasted: " + c.notice);
        EXPECT_TRUE(rig.messages->warnings.empty());
    }
}

//==============================================================================
TEST(PanelTravel, ADroppedPresetFileLoadsAsOneStepAndTheDragShowsOnThePanel)
{
    DataHome home;
    ScratchFolder folder;
    PanelRig rig;
    // Two different sets, so the second drop visibly replaces the first and the undo at the end
    // has something to go back to.
    const auto presets = randomOnes(33), other = randomOnes(34);
    const auto xml = folder.folder.getChildFile("dropped.xml");
    ASSERT_TRUE(PresetFile::write(*PresetDocument::createPresetFile(presets), xml).wasOk());
    const auto syx = folder.folder.getChildFile("dropped.syx");
    ASSERT_TRUE(SysexFile::write(other, syx).wasOk());
    const auto broken = folder.folder.getChildFile("broken.xml");
    ASSERT_TRUE(broken.replaceWithText("<PRESET_DATA>"));
    auto& panel = *rig.panel;
    // Draws the panel into an image and takes one pixel close to its left edge, 4 across and 325
    // down. Each call draws afresh, so it sees the panel's current state.
    const auto edgeColour = [&panel]
    { return panel.createComponentSnapshot(panel.getLocalBounds()).getPixelAt(4, 325).getARGB(); };

    EXPECT_FALSE(panel.isInterestedInFileDrag({folder.folder.getChildFile("notes.txt").getFullPathName()}));
    ASSERT_TRUE(panel.isInterestedInFileDrag({xml.getFullPathName()}));
    const auto untouched = edgeColour();
    // Were the edge already yellow, the check during the drag would prove nothing.
    ASSERT_NE(untouched, dropYellow);
    panel.fileDragEnter({xml.getFullPathName()}, 300, 300);
    EXPECT_EQ(edgeColour(), dropYellow);
    panel.fileDragExit({xml.getFullPathName()});
    EXPECT_EQ(edgeColour(), untouched);

    // No fileDragExit follows the enter in this loop, so the drop itself has to take the drag
    // colour away again.
    for (const auto& [file, expected] : {std::pair {xml, presets}, std::pair {syx, other}})
    {
        SCOPED_TRACE(file.getFileName());
        panel.fileDragEnter({file.getFullPathName()}, 300, 300);
        // The text file comes first in the list and does not exist on disk. The drop must pass
        // over it and load the preset file behind it.
        panel.filesDropped({folder.folder.getChildFile("notes.txt").getFullPathName(), file.getFullPathName()}, 300,
                           300);
        EXPECT_TRUE(rig.settle());
        EXPECT_TRUE(samePresets(rig.presetsStored(), expected));
        EXPECT_EQ(edgeColour(), untouched);
        EXPECT_EQ(takeWarning(rig), "");
    }
    // The table holds the .syx presets after the loop, so one undo must lead to the whole .xml
    // set, not to part of it and not to the presets before both drops.
    press(rig, ctrl('z'));
    EXPECT_TRUE(samePresets(rig.presetsStored(), presets)) << "each drop is one step";

    // The file's only tag is never closed. A failed load gives a warning box here, unlike a failed
    // paste, and leaves the table as it was.
    panel.filesDropped({broken.getFullPathName()}, 300, 300);
    EXPECT_TRUE(takeWarning(rig).startsWith("error loading file!"));
    EXPECT_TRUE(samePresets(rig.presetsStored(), presets));
}

//==============================================================================
TEST(PanelTravel, KeptPresetsAreOfferedAndTheKeyBringsThemBackAsOneStep)
{
    DataHome home;
    const auto kept = randomOnes(35);
    // Written before the panel is built, as an earlier run would have left it.
    ASSERT_TRUE(RecoveryFile::write(kept, home.recoveryFile()).wasOk());

    PanelRig rig;
    // The offer comes while messages run, not from the constructor, so the test has to wait for
    // it.
    ASSERT_TRUE(runLoopUntil([&] { return noticeOf(rig).isNotEmpty(); }));
    EXPECT_TRUE(noticeOf(rig).contains("Ctrl+Shift+O")) << noticeOf(rig);
    // Taken while the offer is up and before the key is pressed: this is the state that a single
    // undo must bring back.
    const auto defaults = rig.presetsStored();

    press(rig, ctrl('o', true));
    EXPECT_TRUE(samePresets(rig.presetsStored(), kept));
    EXPECT_EQ(noticeOf(rig), "");
    press(rig, ctrl('z'));
    EXPECT_TRUE(samePresets(rig.presetsStored(), defaults));
    press(rig, ctrl('y'));
    EXPECT_TRUE(samePresets(rig.presetsStored(), kept));
}

TEST(PanelTravel, TheNoticeGoesAtTheFirstClick)
{
    DataHome home;
    ASSERT_TRUE(RecoveryFile::write(randomOnes(36), home.recoveryFile()).wasOk());
    PanelRig rig;
    ASSERT_TRUE(runLoopUntil([&] { return noticeOf(rig).isNotEmpty(); }));

    // A click on the panel's background, as the window system delivers it.
    auto* peer = rig.panel->getPeer();
    // A component has a peer only while it is in a window, and the click below is sent through
    // that peer.
    ASSERT_NE(peer, nullptr);
    const auto now = juce::Time::currentTimeMillis();
    // One click is two events: the left button held, then no button 20 ms later. JUCE works out
    // the press and the release from the change in button state.
    for (const auto& [buttons, time] : {std::pair {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), now},
                                        std::pair {juce::ModifierKeys(), now + 20}})
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {30.0f, 300.0f}, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);

    EXPECT_EQ(noticeOf(rig), "");
}

TEST(PanelTravel, ADamagedRecoveryFileIsSetAsideWithoutABox)
{
    DataHome home;
    const auto file = home.recoveryFile();
    // The folder is made by hand, because no panel has run yet to create it and the write below
    // needs it.
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText("<PRESET_DATA><PRESET1>"));
    {
        PanelRig rig;
        // The keeper first finishes its work, then the queued messages run. Without both steps the
        // checks for no notice and no box could pass simply by being too early.
        EXPECT_TRUE(rig.panel->getRecovery().waitUntilIdle(5000));
        EXPECT_TRUE(PanelRig::handlePendingMessages());
        EXPECT_EQ(noticeOf(rig), "");
        EXPECT_TRUE(rig.messages->warnings.empty());
    }
    // Checked after the rig is gone, so this also covers what the panel writes on its way out. The
    // damaged text must survive unchanged under the new name.
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.getSiblingFile("recovery.xml.damaged").loadFileAsString(), "<PRESET_DATA><PRESET1>");
}

TEST(PanelTravel, SeveralKeptSetsAreCountedTheKeyWalksFromTheNewestAndAnotherDropsThem)
{
    DataHome home;
    const auto newer = randomOnes(41), older = randomOnes(42);
    const auto kept = RecoveryFile::keptWorkFolder();
    ASSERT_TRUE(kept.createDirectory().wasOk());
    // One file for each set. The set with 2000 must come back at the first key press and the one
    // with 1000 at the second.
    for (const auto& [name, set] : {std::pair {"one", KeptWork::Set {"older", 1000, older}},
                                    std::pair {"two", KeptWork::Set {"newer", 2000, newer}}})
    {
        const auto bytes = KeptWork::writeSets({set});
        ASSERT_TRUE(kept.getChildFile(juce::String(name) + ".xml").replaceWithData(bytes.getData(), bytes.getSize()));
    }

    PanelRig rig;
    ASSERT_TRUE(runLoopUntil([&] { return noticeOf(rig).isNotEmpty(); }));
    EXPECT_TRUE(noticeOf(rig).contains("(2 sets)")) << noticeOf(rig);
    EXPECT_TRUE(noticeOf(rig).contains("Ctrl+Shift+D")) << noticeOf(rig);

    press(rig, ctrl('o', true));
    EXPECT_TRUE(samePresets(rig.presetsStored(), newer));
    // The first press takes one of the two sets, so the notice now counts the single one left.
    EXPECT_TRUE(noticeOf(rig).contains("1 more")) << noticeOf(rig);
    press(rig, ctrl('o', true));
    EXPECT_TRUE(samePresets(rig.presetsStored(), older));
    // Besides testing undo, this puts the newer set back in the table, which decides what stays
    // kept after the drop below.
    press(rig, ctrl('z'));
    EXPECT_TRUE(samePresets(rig.presetsStored(), newer)) << "each is one step";

    press(rig, ctrl('d', true));
    const auto trash = DurableFiles::trashName();
    const auto told = "The kept presets were moved to the trash (" + trash + ").";
    // The move is reported through the message loop, so the test polls for the exact text. The
    // keeper's own list is read only after it is idle as well.
    ASSERT_TRUE(runLoopUntil([&] { return noticeOf(rig) == told; })) << noticeOf(rig);
    auto& recovery = rig.panel->getRecovery();
    EXPECT_TRUE(recovery.waitUntilIdle(5000));
    const auto left = recovery.getKeptSets();
    ASSERT_EQ(left.size(), 1u) << "what the table shows stays kept";
    EXPECT_TRUE(samePresets(left[0].presets, newer));

#if !JUCE_WINDOWS
    // Both sets are in the trash, where the desktop can put them back from.
    std::vector<KeptWork::Set> trashed;
    // A desktop trash keeps the file under files and its record under info, with the same name
    // plus ".trashinfo". A file without that record could not be put back, so each one is checked.
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File(trash).getChildFile("files"), false, "*.xml", juce::File::findFiles))
    {
        const auto reading = KeptWork::readFile(entry.getFile());
        trashed.insert(trashed.end(), reading.sets.begin(), reading.sets.end());
        EXPECT_TRUE(
            juce::File(trash).getChildFile("info/" + entry.getFile().getFileName() + ".trashinfo").existsAsFile());
    }
    // A directory listing has no fixed order, so each set is searched for instead of being
    // expected at an index.
    EXPECT_TRUE(
        std::any_of(trashed.begin(), trashed.end(), [&](const auto& set) { return samePresets(set.presets, older); }));
    EXPECT_TRUE(
        std::any_of(trashed.begin(), trashed.end(), [&](const auto& set) { return samePresets(set.presets, newer); }));
#endif
}

//==============================================================================
// The keeper on its own, with no delay, so that no test waits for it.
class Recovery : public ::testing::Test
{
protected:
    // The table is visible and the notice starts hidden, so a visible notice in a test comes from
    // the keeper. The panel is never put into a window here.
    void SetUp() override
    {
        panel.setSize(600, 650);
        panel.addAndMakeVisible(table);
        panel.addChildComponent(notice);
    }

    // The tests hold the result in a local variable, so the keeper is destroyed before the panel,
    // store and notice it was given. Several tests end its scope on purpose to see what it writes
    // last.
    std::unique_ptr<PresetRecovery> start(const juce::File& at)
    {
        return std::make_unique<PresetRecovery>(panel, store, notice, at, 0);
    }

    /** The sets in the one kept-work file of the folder; none when there is no file. */
    std::vector<KeptWork::Set> keptOnDisk() const { return keptIn(data); }

    // Gathers the sets of all .xml files directly in "kept". A file that cannot be read marks the
    // test as failed but does not stop it. Static and given a folder, so that a test can look into
    // a second data folder too.
    static std::vector<KeptWork::Set> keptIn(const juce::File& dataFolder)
    {
        std::vector<KeptWork::Set> sets;
        for (const auto& entry :
             juce::RangedDirectoryIterator(dataFolder.getChildFile("kept"), false, "*.xml", juce::File::findFiles))
        {
            const auto read = KeptWork::readFile(entry.getFile());
            EXPECT_EQ(read.outcome, KeptWork::Reading::Outcome::read) << read.reason;
            sets.insert(sets.end(), read.sets.begin(), read.sets.end());
        }
        return sets;
    }

    // The order of these members matters: data is built from scratch, and table from store.
    // Destruction runs the other way, so the table goes before its store.
    ScratchFolder scratch;
    juce::File data = scratch.folder.getChildFile("data");
    juce::Component panel;
    PresetStore store;
    PresetTable table {store};
    PanelNotice notice;
};

TEST_F(Recovery, IsWrittenForUnsavedPresetsAndRemovedOnceTheyAreInAFileOrTheDefaults)
{
    auto recovery = start(data);
    const auto edited = randomOnes(37);

    store.loadKept(edited);
    ASSERT_TRUE(recovery->waitUntilIdle(5000));
    auto written = keptOnDisk();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(samePresets(written[0].presets, edited));

    // Saving to a file of the user's ends the need for a kept copy, so the kept set must go.
    store.save(scratch.folder.getChildFile("saved.syx"));
    ASSERT_TRUE(recovery->waitUntilIdle(5000));
    EXPECT_TRUE(keptOnDisk().empty()) << "saved to a file";

    // Gives a valid channel that always differs from the current one: 5 becomes 6, and 16 becomes
    // 1. The table therefore really changes, whatever the random presets held.
    table.setCh(0, table.getCh(0) % 16 + 1);
    ASSERT_TRUE(recovery->waitUntilIdle(5000));
    ASSERT_EQ(keptOnDisk().size(), 1u);
    // Taken from the disk, so the later checks compare with what was really kept.
    const auto edit = keptOnDisk()[0].presets;

    // Undo is no drop: the edit stays kept while the presets are what the file holds again.
    store.undo();
    ASSERT_TRUE(recovery->waitUntilIdle(5000));
    EXPECT_FALSE(store.hasUnsavedPresets()) << "what the file holds again";
    written = keptOnDisk();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(samePresets(written[0].presets, edit));

    // Channel 5 is set and then put back to 1, the default. Only the earlier edit may remain on
    // disk: neither the defaults nor the detour through 5 adds a set or pushes that edit out.
    store.loadKept(fixtures::defaultPresets());
    table.setCh(0, 5);
    table.setCh(0, 1);
    ASSERT_TRUE(recovery->waitUntilIdle(5000));
    written = keptOnDisk();
    ASSERT_EQ(written.size(), 1u) << "the defaults, and edits back to them, are not kept";
    EXPECT_TRUE(samePresets(written[0].presets, edit));
}

TEST_F(Recovery, IsKeptWhenTheModuleReplacesThePresetsAndWrittenAtTheEnd)
{
    const auto edited = randomOnes(38);
    {
        auto recovery = start(data);
        store.loadKept(edited);
        ASSERT_TRUE(recovery->waitUntilIdle(5000));
        ASSERT_EQ(keptOnDisk().size(), 1u);

        // Encoded and decoded with the protocol's own functions, so the store gets the dump in the
        // form a received one has.
        const auto dump = PresetDumps::encodeAllPresetsDump(randomOnes(39));
        store.applyDump(EditorProtocol::decodeDump(dump.data(), dump.size()));
        ASSERT_TRUE(recovery->waitUntilIdle(5000));
        EXPECT_FALSE(store.hasUnsavedPresets()) << "what the module last had";
        ASSERT_EQ(keptOnDisk().size(), 1u) << "the dump replaced the work, and drops none of it";

        // No wait follows this edit. The scope ends at once, so the keeper's destructor must see
        // to it that the edit is written.
        table.setCC(3, 100);
    }
    const auto atTheEnd = keptOnDisk();
    ASSERT_EQ(atTheEnd.size(), 2u) << "the last edit is written as the keeper goes";
    // The newest set comes first: the edit made after the dump at index 0, the work the dump
    // replaced at index 1.
    EXPECT_EQ(atTheEnd[0].presets.getReference(0).buttons[3].cc, 100);
    EXPECT_TRUE(samePresets(atTheEnd[1].presets, edited));
}

TEST_F(Recovery, AFolderThatCannotBeWrittenIsPassedOver)
{
    const auto notAFolder = scratch.folder.getChildFile("plain-file");
    ASSERT_TRUE(notAFolder.replaceWithText("x"));
    // A path below a plain file can never become a folder, so writing fails for any account, even
    // one that permission bits would not stop.
    const auto unreachable = notAFolder.getChildFile("pentrix-midiconfig");
    {
        auto recovery = start(unreachable);
        store.loadKept(randomOnes(40));
        EXPECT_TRUE(recovery->waitUntilIdle(5000));
        EXPECT_TRUE(recovery->getOffered().empty());
        // Passed over, not silently: the notice stays while nothing can be kept.
        ASSERT_TRUE(runLoopUntil([&] { return notice.getStanding().isNotEmpty(); }));
        EXPECT_TRUE(notice.getStanding().startsWith("Work is not being kept in \"" +
                                                    unreachable.getChildFile("kept").getFullPathName() + "\": "))
            << notice.getStanding();
        EXPECT_EQ(notice.getText(), notice.getStanding()) << "shown while no other notice is";
    }
    EXPECT_FALSE(unreachable.exists());
    EXPECT_EQ(notAFolder.loadFileAsString(), "x");
}

// The application's panel starts its keeper once its first frame is drawn: until then nothing of the
// folder is read or written, and what the user does in the meantime is kept all the same.
#if !JUCE_WINDOWS
// Where the desktop has no trash, a drop asks once more, and only the second key deletes.
TEST_F(Recovery, WithNoTrashTheDropKeyAsksAndTheSecondPressDeletes)
{
    const auto before = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // The desktop's trash folder lies below XDG_DATA_HOME. With that pointing at a plain file
    // there is nowhere to create one. The keeper is unaffected, as it is given its own folder.
    const auto noTrash = scratch.folder.getChildFile("plain-file");
    ASSERT_TRUE(noTrash.replaceWithText("x"));
    datahome::setVariable("XDG_DATA_HOME", noTrash.getFullPathName());
    {
        auto recovery = start(data);
        store.loadKept(randomOnes(45));
        ASSERT_TRUE(recovery->waitUntilIdle(5000));
        ASSERT_EQ(keptOnDisk().size(), 1u);
        // What the table shows stays kept through a drop. Loading the defaults takes the random
        // set out of the table, so the second press can leave the disk empty.
        store.loadKept(fixtures::defaultPresets());

        // The key comes from the registry, so the test still holds if the shortcut is changed. The
        // keeper gets it directly, without a window or keyboard focus.
        EXPECT_TRUE(recovery->keyPressed(CommandRegistry::get(CommandId::dropKept).keys.front()));
        ASSERT_TRUE(runLoopUntil([&] { return notice.getText().startsWith("There is no trash"); })) << notice.getText();
        EXPECT_TRUE(recovery->waitUntilIdle(5000));
        EXPECT_EQ(keptOnDisk().size(), 1u) << "nothing deleted at the first press";

        EXPECT_TRUE(recovery->keyPressed(CommandRegistry::get(CommandId::dropKept).keys.front()));
        ASSERT_TRUE(runLoopUntil([&] { return notice.getText() == "The kept presets were deleted."; }))
            << notice.getText();
        EXPECT_TRUE(recovery->waitUntilIdle(5000));
        EXPECT_TRUE(keptOnDisk().empty());
    }
    datahome::setVariable("XDG_DATA_HOME", before);
}
#endif

TEST_F(Recovery, AKeeperStartedLaterReadsNothingBeforeItsStartAndKeepsWhatCameBefore)
{
    const auto earlier = randomOnes(43);
    const auto kept = data.getChildFile("kept");
    ASSERT_TRUE(kept.createDirectory().wasOk());
    const auto bytes = KeptWork::writeSets({{"earlier", 1000, earlier}});
    const auto earlierFile = kept.getChildFile("earlier-session.xml");
    ASSERT_TRUE(earlierFile.replaceWithData(bytes.getData(), bytes.getSize()));

    const auto edited = randomOnes(44);
    {
        // The final false holds the keeper back until start() is called, while edits to the store
        // already happen.
        PresetRecovery recovery(panel, store, notice, data, 0, false);
        store.loadKept(edited);
        // Expected to time out: the loop runs for the full 200 ms to give an offer the chance to
        // appear.
        EXPECT_FALSE(runLoopUntil([&] { return !recovery.getOffered().empty(); }, std::chrono::milliseconds(200)));
        // The one entry is earlier-session.xml. A set written too early would make it two.
        EXPECT_EQ(kept.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "nothing read or written";
        EXPECT_TRUE(earlierFile.existsAsFile());
        EXPECT_FALSE(notice.isVisible());

        recovery.start();
        ASSERT_TRUE(recovery.waitUntilIdle(5000));
        ASSERT_TRUE(runLoopUntil([&] { return !recovery.getOffered().empty(); }));
        EXPECT_TRUE(samePresets(recovery.getOffered()[0].presets, earlier));
        EXPECT_TRUE(notice.isVisible());
        const auto keeping = recovery.getKeptSets();
        // The edit made before the start and the set found on disk, newest first. Only the latter
        // was offered, since the edit is still in the table.
        ASSERT_EQ(keeping.size(), 2u);
        EXPECT_TRUE(samePresets(keeping[0].presets, edited)) << "the edit made before the start";
    }

    // Never started: an edit is written as the panel goes.
    ScratchFolder other;
    {
        // This keeper gets an empty folder of its own, so the one set found there afterwards can
        // only come from its destruction.
        PresetRecovery recovery(panel, store, notice, other.folder, 0, false);
        table.setCC(2, 99);
    }
    const auto written = keptIn(other.folder);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].presets.getReference(0).buttons[2].cc, 99);
}
