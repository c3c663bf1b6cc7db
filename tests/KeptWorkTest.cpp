// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataHome.h"
#include "KeptWorkKeeper.h"
#include "PresetFileShapes.h"
#include "PresetFixtures.h"
#include "PresetStore.h"
#include "RecoveryFile.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif
#include <memory>

using namespace pentrix::protocol;
using namespace pentrix::core;

// The user's work kept across sessions, over the store and the keeper alone: each Session is one
// editor's run, and ending it (destroying it) is a quit. What a crash leaves differs only by the
// lock file, which the system frees; the leftovers of crashes are made by hand below.

namespace
{
using KeptWork::Set;

// Runs editor sessions one after another or side by side on a scratch data folder and checks which
// sets of presets the next one is offered. A Session's helpers change its store, hand the store's
// run, presets and holds to the keeper and wait for it, so the keeper is done with the change when
// a helper returns. Tests end a session by closing its scope or resetting its pointer, since a
// live session's work is not offered to others. Values come from seeds, so a test can make the
// same presets again to compare.
juce::Array<Preset> randomOnes(int seed)
{
    juce::Random random(seed);
    return fixtures::randomPresets(random, 1, 16);
}

// Equal to the first of randomOnes for the same seed, so a seed used for both would give the same
// preset twice; tests that tell values apart use different seeds.
Preset randomPreset(int seed)
{
    return randomOnes(seed)[0];
}

EditorProtocol::DumpUpdate decoded(const SysexCodec::Bytes& dump)
{
    return EditorProtocol::decodeDump(dump.data(), dump.size());
}

/** One editor on the data folder: its store, and its keeper writing at once. */
struct Session
{
    explicit Session(const juce::File& data, KeptWork::Keeper::Clock clock = {})
        : keeper(data.getChildFile("kept"), data.getChildFile("recovery.xml"), 0, {}, std::move(clock))
    {
        // The wait lets the keeper finish its search of the folder before the leftovers are taken.
        // offered is set just here, so it goes on showing what the start found, whatever is
        // dropped or brought back later.
        EXPECT_TRUE(keeper.waitUntilIdle(5000));
        offered = keeper.takeLeftovers();
    }

    // Every helper below ends here. broughtBack is the id of a kept set that the table now
    // continues, and empty for any other change.
    void changed(const juce::String& broughtBack = {})
    {
        keeper.presetsChanged(store.getWorkRun(), store.getPresets(), store.getHolds(), broughtBack);
        EXPECT_TRUE(keeper.waitUntilIdle(5000));
    }

    // Presets and buttons count from 1, while the store's rows count from 0: editCc(4, 2, 77) sets
    // cc in row 1 of preset 4.
    void editCc(int preset, int button, int value)
    {
        fixtures::switchTo(store, preset);
        store.edit(button - 1, PresetStore::Column::cc, value);
        changed();
    }

    void paste(int preset, const Preset& values)
    {
        fixtures::switchTo(store, preset);
        store.replaceShownPreset(values);
        changed();
    }

    /** A .syx file of PresetDumps for some presets, loaded. */
    void loadSyx(const juce::Array<Preset>& values, std::initializer_list<int> presetNumbers)
    {
        std::vector<EditorProtocol::DumpUpdate> dumps;
        // Only the listed presets get a dump. The number n picks element n - 1 and is encoded as
        // index n - 1, so {3, 5, 9} sends elements 2, 4 and 8.
        for (int n : presetNumbers)
            dumps.push_back(decoded(PresetDumps::encodePresetDump(values[n - 1], n - 1)));
        store.loadDumps(dumps);
        changed();
    }

    // Builds the preset document and reads it back, so the store gets what a file's contents
    // yield, with no file on disk.
    void loadFile(const juce::Array<Preset>& values)
    {
        store.load(PresetDocument::readContents(*PresetDocument::createPresetFile(values)));
        changed();
    }

    void save()
    {
        store.markSavedToFile();
        changed();
    }

    // Goes in by applyDump, the way of the module, not by loadDumps, which the .syx loads use; all
    // presets travel in one dump.
    void moduleDump(const juce::Array<Preset>& values)
    {
        store.applyDump(decoded(PresetDumps::encodeAllPresetsDump(values)));
        changed();
    }

    // The id tells the keeper that the new run continues this set; without it the same presets
    // would be taken for a run of this session's own.
    void bringBack(const Set& set)
    {
        store.loadKept(set.presets);
        changed(set.id);
    }

    PresetStore store;
    KeptWork::Keeper keeper;
    std::vector<Set> offered;
};

bool anyHolds(const std::vector<Set>& sets, int preset, const Preset& values)
{
    return std::any_of(sets.begin(), sets.end(),
                       [&](const Set& set) { return KeptWork::sameValues(set.presets[preset - 1], values); });
}

juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    // The folder's counter, which orders the sessions, is no session's.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (!entry.getFile().getFileName().startsWith("counter"))
            names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

/** A session file as a dead editor leaves it, with its lock file. */
juce::File writeDeadSession(const juce::File& kept, const juce::String& id, const std::vector<Set>& sets)
{
    EXPECT_TRUE(kept.createDirectory().wasOk());
    const auto file = kept.getChildFile(id + ".xml");
    const auto bytes = KeptWork::writeSets(sets);
    EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    // The lock file exists but nobody holds it, which is what tells a dead editor from a live one.
    // Callers that want damaged contents pass no sets and overwrite the file returned.
    EXPECT_TRUE(kept.getChildFile(id + ".lock").create().wasOk());
    return file;
}
} // namespace

//==============================================================================
// Each row loses the work on the editor of before: the user's preset 1 must be offered at the end.
struct LostWorkRow
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* finding;
    // Runs all the sessions of the row and must end them before it returns: a session still alive
    // would keep its work from being offered to the last one.
    std::function<void(const juce::File& data, const Preset& work)> sessions;
};

// GoogleTest finds this by the type of its argument and prints the name in place of the object's
// bytes.
void PrintTo(const LostWorkRow& row, std::ostream* os)
{
    *os << row.name;
}

class KeptWorkFindings : public ::testing::TestWithParam<LostWorkRow>
{
};

// The row runs its sessions in a fresh data folder; then one more session starts and looks for the
// user's preset 1 in whatever it is offered. How many sets there are does not matter, only that
// one of them has it.
TEST_P(KeptWorkFindings, TheWorkIsOfferedAtTheEnd)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    const auto work = randomPreset(1);

    SCOPED_TRACE(GetParam().finding);
    GetParam().sessions(data, work);

    Session last(data);
    EXPECT_TRUE(anyHolds(last.offered, 1, work)) << last.offered.size() << " sets offered";
}

INSTANTIATE_TEST_SUITE_P(
    KeptWork, KeptWorkFindings,
    ::testing::Values(LostWorkRow {"IgnoredOfferThenLoadAndQuit",
                                   "a later session ignores the offer, loads a .syx and quits",
                                   [](const juce::File& data, const Preset& work)
                                   {
                                       {
                                           Session first(data);
                                           first.paste(1, work);
                                       }
                                       {
                                           Session second(data);
                                           EXPECT_EQ(second.offered.size(), 1u);
                                           // All nine presets are loaded and one is edited, so the
                                           // second session has work of its own to keep beside the
                                           // set it ignored.
                                           second.loadSyx(randomOnes(2), {1, 2, 3, 4, 5, 6, 7, 8, 9});
                                           second.editCc(4, 2, 77);
                                       }
                                   }},
                      LostWorkRow {"ModuleDumpReplacesIt", "the module's dump replaces the edits before the quit",
                                   [](const juce::File& data, const Preset& work)
                                   {
                                       Session session(data);
                                       session.paste(1, work);
                                       // The dump covers all presets, so the store has nothing
                                       // unsaved when the session ends; the pasted preset survives
                                       // only if the keeper still has the set from before the
                                       // dump.
                                       session.moduleDump(randomOnes(3));
                                       EXPECT_FALSE(session.store.hasUnsavedPresets());
                                   }},
                      LostWorkRow {"AnotherEditorLoadsSavesAndQuits",
                                   "another editor loads, saves and quits while this one lives, then this one ends",
                                   [](const juce::File& data, const Preset& work)
                                   {
                                       auto first = std::make_unique<Session>(data);
                                       first->paste(1, work);
                                       const auto firstFile = first->keeper.getKeptSets();
                                       {
                                           Session second(data);
                                           EXPECT_TRUE(second.offered.empty()) << "a live editor's work is not offered";
                                           second.loadFile(randomOnes(4));
                                           second.editCc(2, 1, 5);
                                           second.save();
                                           second.moduleDump(randomOnes(5));
                                       }
                                       EXPECT_EQ(first->keeper.getKeptSets().size(), firstFile.size());
                                       first = nullptr;
                                   }},
                      LostWorkRow {"PartialSyxOverIt", "a .syx of presets 3, 5 and 9 is loaded over it",
                                   [](const juce::File& data, const Preset& work)
                                   {
                                       Session session(data);
                                       session.paste(1, work);
                                       session.loadSyx(randomOnes(6), {3, 5, 9});
                                       EXPECT_TRUE(session.store.hasUnsavedPresets()) << "preset 1 is in no file";
                                   }},
                      LostWorkRow {"UndoRedoAndASave", "undo back to the start, a redo and a save of other values",
                                   [](const juce::File& data, const Preset& work)
                                   {
                                       Session session(data);
                                       session.paste(1, work);
                                       session.editCc(2, 3, 99);
                                       // Each undo and redo is reported, so the keeper sees every
                                       // state on the way: 99 taken back, then the paste, then the
                                       // paste again. The save covers button 3 at 98; the state
                                       // with 99 was never saved.
                                       session.store.undo();
                                       session.changed();
                                       session.store.undo();
                                       session.changed();
                                       session.store.redo();
                                       session.changed();
                                       session.editCc(2, 3, 98);
                                       session.save();
                                   }}),
    [](const ::testing::TestParamInfo<LostWorkRow>& row) { return std::string(row.param.name); });

//==============================================================================
TEST(KeptWork, APartialSyxMarksOnlyItsPresetsAsInAFile)
{
    PresetStore store;
    fixtures::switchTo(store, 1);
    store.replaceShownPreset(randomPreset(7));
    ASSERT_TRUE(store.hasUnsavedPresets());

    const auto file = randomOnes(8);
    std::vector<EditorProtocol::DumpUpdate> dumps;
    for (int n : {3, 5, 9})
        dumps.push_back(decoded(PresetDumps::encodePresetDump(file[n - 1], n - 1)));
    store.loadDumps(dumps);
    EXPECT_TRUE(store.hasUnsavedPresets());

    // Added behind the three from before, so twelve dumps are loaded and presets 3, 5 and 9 come
    // twice with the same values. Preset 1 is now among them, which replaces the unsaved paste.
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        dumps.push_back(decoded(PresetDumps::encodePresetDump(file[n - 1], n - 1)));
    store.loadDumps(dumps);
    EXPECT_FALSE(store.hasUnsavedPresets()) << "every button is in the file now";
}

// Walks through two live editors, a visitor, and the end of each editor in turn. The order
// matters: D starts while B lives and E while D lives, so each is offered exactly the one set
// whose owner has gone.
TEST(KeptWork, TwoEditorsOnOneFolderKeepTheirOwnFiles)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    const auto workA = randomPreset(9), workB = randomPreset(10);

    auto a = std::make_unique<Session>(data);
    a->paste(1, workA);
    auto b = std::make_unique<Session>(data);
    b->paste(1, workB);
    EXPECT_TRUE(b->offered.empty());

    const auto kept = data.getChildFile("kept");
    const auto filesWhileBothLive = namesIn(kept);
    EXPECT_EQ(filesWhileBothLive.size(), 4) << filesWhileBothLive.joinIntoString(" ") << ": a file and a lock each";

    // A third editor, while both live, is offered nothing and touches nothing.
    {
        Session c(data);
        EXPECT_TRUE(c.offered.empty());
    }
    // The visitor's lock went with it, and having no work it left no file.
    EXPECT_EQ(namesIn(kept), filesWhileBothLive);

    a = nullptr;
    Session d(data);
    ASSERT_EQ(d.offered.size(), 1u) << "A's work, not B's, which still lives";
    EXPECT_TRUE(KeptWork::sameValues(d.offered[0].presets[0], workA));
    EXPECT_EQ(b->keeper.getKeptSets().size(), 1u);

    b = nullptr;
    Session e(data);
    ASSERT_EQ(e.offered.size(), 1u) << "B's work; D took A's and lives";
    EXPECT_TRUE(KeptWork::sameValues(e.offered[0].presets[0], workB));
}

TEST(KeptWork, AKillBetweenTheWriteAndTheRenameLeavesTheEarlierFile)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    const auto earlier = randomOnes(11);
    const auto file = writeDeadSession(kept, "killed", {{"set-1", 1000, earlier}});
    // Half of the next write, never renamed.
    const auto next = KeptWork::writeSets({{"set-1", 2000, randomOnes(12)}});
    const auto temporary = kept.getChildFile("killed.xml.tmp");
    ASSERT_TRUE(temporary.replaceWithData(next.getData(), next.getSize() / 2));

    Session session(data);

    ASSERT_EQ(session.offered.size(), 1u);
    EXPECT_TRUE(KeptWork::sameValues(session.offered[0].presets, earlier));
    EXPECT_FALSE(temporary.exists());
    EXPECT_FALSE(file.exists()) << "taken into the new session's file";
    EXPECT_FALSE(kept.getChildFile("killed.lock").exists());
    const auto names = namesIn(kept);
    ASSERT_EQ(names.size(), 2) << names.joinIntoString(" ") << ": the session's file and lock";
    const auto own = KeptWork::readFile(kept.getChildFile(names[0].endsWith(".xml") ? names[0] : names[1]));
    ASSERT_EQ(own.outcome, KeptWork::Reading::Outcome::read) << own.reason;
    ASSERT_EQ(own.sets.size(), 1u);
    EXPECT_TRUE(KeptWork::sameValues(own.sets[0].presets, earlier));
}

// Two rounds damage the same two files with different text. The second round's copies must take a
// new name, ending in -2, since writing over the first would lose what the user might still
// recover.
TEST(KeptWork, AFileDamagedTwiceKeepsBothCopies)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    const auto legacy = data.getChildFile("recovery.xml");
    ASSERT_TRUE(data.createDirectory().wasOk());

    for (const auto* text : {"<PRESET_DATA><PRESET1>", "not xml at all"})
    {
        ASSERT_TRUE(legacy.replaceWithText(text));
        writeDeadSession(kept, "broken", {}).replaceWithText(juce::String(text) + " (session)");
        Session session(data);
        EXPECT_TRUE(session.offered.empty());
    }

    EXPECT_FALSE(legacy.exists());
    EXPECT_EQ(data.getChildFile("recovery.xml.damaged").loadFileAsString(), "<PRESET_DATA><PRESET1>");
    EXPECT_EQ(data.getChildFile("recovery.xml.damaged-2").loadFileAsString(), "not xml at all");
    EXPECT_EQ(kept.getChildFile("broken.xml.damaged").loadFileAsString(), "<PRESET_DATA><PRESET1> (session)");
    EXPECT_EQ(kept.getChildFile("broken.xml.damaged-2").loadFileAsString(), "not xml at all (session)");
}

TEST(KeptWork, ADamagedFileThatCannotBeSetAsideStaysWhereItIsAndIsNotOffered)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    const auto legacy = data.getChildFile("recovery.xml");
    ASSERT_TRUE(data.createDirectory().wasOk());
    ASSERT_TRUE(legacy.replaceWithText("<PRESET_DATA>"));
    // Every name a copy could take is taken.
    for (int copy = 1; copy <= DurableFiles::maxSetAsideCopies; ++copy)
        ASSERT_TRUE(data.getChildFile("recovery.xml.damaged" + (copy > 1 ? "-" + juce::String(copy) : juce::String()))
                        .replaceWithText("copy " + juce::String(copy)));

    Session session(data);

    EXPECT_TRUE(session.offered.empty());
    // The file keeps its name and text. Copies 1 and 100 are looked at to see that no place was
    // made by writing over one.
    EXPECT_EQ(legacy.loadFileAsString(), "<PRESET_DATA>");
    EXPECT_EQ(data.getChildFile("recovery.xml.damaged").loadFileAsString(), "copy 1");
    EXPECT_EQ(data.getChildFile("recovery.xml.damaged-100").loadFileAsString(), "copy 100");
}

// The first session takes recovery.xml over into its own file and ends without bringing the set
// back. The second must then find it by way of that file, and once, not again from recovery.xml.
TEST(KeptWork, TheRecoveryFileOfEarlierVersionsIsOfferedOnce)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    const auto presets = randomOnes(13);
    ASSERT_TRUE(RecoveryFile::write(presets, data.getChildFile("recovery.xml")).wasOk());

    {
        Session first(data);
        ASSERT_EQ(first.offered.size(), 1u);
        EXPECT_TRUE(KeptWork::sameValues(first.offered[0].presets, presets));
        EXPECT_FALSE(data.getChildFile("recovery.xml").exists()) << "in the session's own file now";
    }
    Session second(data);
    EXPECT_EQ(second.offered.size(), 1u) << "not brought back, so still kept, once";
}

// The first session leaves two sets: one with preset 1 pasted, closed by the module's dump, and a
// newer one with preset 2 pasted over that dump. The second brings back the newer and sets a cc to
// 64 in it, then brings back the older and saves. Bringing back adds no set, and the save removes
// only the set shown, so the one with 64 is what the third session is offered.
TEST(KeptWork, ABroughtBackSetGoesOnAsThisSessionsWorkAndLeavesWithASave)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    {
        Session first(data);
        first.paste(1, randomPreset(14));
        first.moduleDump(randomOnes(15));
        first.paste(2, randomPreset(16));
    }
    {
        Session second(data);
        ASSERT_EQ(second.offered.size(), 2u);
        EXPECT_TRUE(KeptWork::sameValues(second.offered[0].presets[1], randomPreset(16))) << "newest first";
        second.bringBack(second.offered[0]);
        second.editCc(3, 1, 64);
        EXPECT_EQ(second.keeper.getKeptSets().size(), 2u) << "the edit goes on from the set brought back";
        second.bringBack(second.offered[1]);
        EXPECT_EQ(second.keeper.getKeptSets().size(), 2u);
        second.save();
        EXPECT_EQ(second.keeper.getKeptSets().size(), 1u) << "the values saved are in a file now";
    }
    Session third(data);
    ASSERT_EQ(third.offered.size(), 1u);
    EXPECT_EQ(third.offered[0].presets[2].buttons[0].cc, 64);
}

TEST(KeptWork, TheUserDropsKeptWorkAndEditsBackToTheDefaultsLeaveNothing)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    {
        Session first(data);
        first.paste(1, randomPreset(17));
        first.moduleDump(randomOnes(18));
    }
    {
        Session second(data);
        ASSERT_EQ(second.offered.size(), 1u);
        second.paste(4, randomPreset(19));
        // dropAllBut spares the run in the table. It goes straight to the keeper and not through a
        // helper, so the wait has to follow here.
        second.keeper.dropAllBut(second.store.getWorkRun());
        EXPECT_TRUE(second.keeper.waitUntilIdle(5000));
        ASSERT_EQ(second.keeper.getKeptSets().size(), 1u) << "what the table shows stays";
        EXPECT_TRUE(KeptWork::sameValues(second.keeper.getKeptSets()[0].presets[3], randomPreset(19)));
    }
    {
        Session third(data);
        EXPECT_EQ(third.offered.size(), 1u);
        third.keeper.dropAllBut(third.store.getWorkRun());
        EXPECT_TRUE(third.keeper.waitUntilIdle(5000));
        const int before = fixtures::defaultPresets()[4].buttons[0].cc;
        // Always another value within 1 to 127: 10 gives 11, and 127 gives 127 % 127 + 1 = 1. An
        // edit to the same value would change nothing, and the test would prove nothing.
        third.editCc(5, 1, before % 127 + 1);
        third.editCc(5, 1, before);
    }
    Session fourth(data);
    EXPECT_TRUE(fourth.offered.empty());
    EXPECT_EQ(namesIn(data.getChildFile("kept")).size(), 1) << "only the fourth session's lock";
}

TEST(KeptWork, EveryEarlierSessionsSetIsKeptHoweverManyThereAre)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    constexpr int earlier = 25;
    // Ids and times rise together, so the last one made, set-24 at 1024, is the newest and must
    // head the list.
    for (int i = 0; i < earlier; ++i)
        writeDeadSession(kept, "dead-" + juce::String(i), {{"set-" + juce::String(i), 1000 + i, randomOnes(100 + i)}});

    {
        Session session(data);
        ASSERT_EQ((int)session.offered.size(), earlier);
        EXPECT_EQ(session.offered.front().id, "set-24");
        EXPECT_EQ(session.offered.back().id, "set-0");
        session.paste(1, randomPreset(20));
        EXPECT_EQ((int)session.keeper.getKeptSets().size(), earlier + 1);
        EXPECT_EQ(session.keeper.getKeptSets().back().id, "set-0");
    }
    const auto names = namesIn(kept);
    EXPECT_EQ(names.size(), 1) << names.joinIntoString(" ") << ": one file for all";
}

// Sets a and c have equal presets under different ids and times. The newer, c at 1100, stands for
// both; b differs and stays, though it is the oldest.
TEST(KeptWork, TheSamePresetsKeptByTwoEditorsThatEndedAreOfferedOnce)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    const auto same = randomOnes(21);
    writeDeadSession(kept, "one", {{"a", 1000, same}, {"b", 900, randomOnes(22)}});
    writeDeadSession(kept, "two", {{"c", 1100, same}});

    Session session(data);

    ASSERT_EQ(session.offered.size(), 2u);
    EXPECT_EQ(session.offered[0].id, "c");
    EXPECT_EQ(session.offered[1].id, "b");
}

// The tests here run all their sessions in one process, so a lock that shut out only other
// processes would make a live session look dead to the next.
TEST(KeptWork, ALockIsHeldByOneHolderAtATimeEvenInOneProcess)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("session.lock");
    {
        DurableFiles::FileLock first(file);
        ASSERT_TRUE(first.isHeld());
        DurableFiles::FileLock second(file);
        EXPECT_FALSE(second.isHeld());
    }
    DurableFiles::FileLock afterwards(file);
    EXPECT_TRUE(afterwards.isHeld()) << "the lock goes with its holder";
}

//==============================================================================
// Files the keeper finds that would stop a reader: each is set aside and the start goes on.
TEST(KeptWork, AKeptFileOfAnyShapeIsSetAsideAndTheStartGoesOn)
{
    // A document the keeper would accept. Three of the shapes build on it, so that only the
    // padding, the stray byte or the document type can be what gets them set aside.
    const auto valid = KeptWork::writeSets({{"set", 1000, randomOnes(60)}});
    const auto validText = std::string(static_cast<const char*>(valid.getData()), valid.getSize());
    const std::vector<presetshapes::Shape> shapes {
        {"nested-300000-deep", presetshapes::deeplyNested(2100000)},
        {"many-siblings", presetshapes::manySiblings(4 * 1024 * 1024)},
        {"many-attributes", presetshapes::manyAttributes(4 * 1024 * 1024)},
        {"larger-than-16-MB", presetshapes::paddedTo(validText, 16 * 1024 * 1024 + 1)},
        {"not-utf-8", validText + "\xff"},
        {"a-document-type", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + validText}};

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        ScratchFolder scratch;
        const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
        const auto file = writeDeadSession(kept, "left", {});
        ASSERT_TRUE(file.replaceWithData(shape.bytes.data(), shape.bytes.size()));

        Session session(data);
        EXPECT_TRUE(session.offered.empty());
        EXPECT_FALSE(file.exists());
        // Equal sizes show that the file was set aside whole, not cut short at a reading limit.
        EXPECT_EQ(kept.getChildFile("left.xml.damaged").getSize(), static_cast<juce::int64>(shape.bytes.size()));
        EXPECT_TRUE(session.keeper.getStatus().problems.isEmpty()) << "damaged is not unreadable";
        session.paste(1, randomPreset(61));
        EXPECT_EQ(session.keeper.getKeptSets().size(), 1u) << "and the keeper goes on";
    }
}

#if !JUCE_WINDOWS
// Root reads any file whatever its mode, so a named pipe stands for a file that cannot be read,
// and a folder for a lock file that cannot be opened.
TEST(KeptWork, AFileThatCannotBeReadStaysWhereItIsAndIsNamed)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    ASSERT_TRUE(kept.createDirectory().wasOk());
    const auto pipe = kept.getChildFile("unreadable.xml");
    // A blocking open of a pipe that has no writer waits for one, so a keeper that read this like
    // a plain file would get stuck, and the wait in Session's constructor would fail.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(kept.getChildFile("unreadable.lock").create().wasOk());

    for (int start = 0; start < 2; ++start)
    {
        Session session(data);
        EXPECT_TRUE(session.offered.empty());
        EXPECT_TRUE(pipe.exists());
        EXPECT_FALSE(kept.getChildFile("unreadable.xml.damaged").exists());
        const auto problems = session.keeper.getStatus().problems;
        ASSERT_EQ(problems.size(), 1) << "told at every start while it is there";
        EXPECT_TRUE(problems[0].contains(pipe.getFullPathName())) << problems[0];
        EXPECT_TRUE(problems[0].contains("cannot be read")) << problems[0];
    }
}

TEST(KeptWork, ALockFileThatCannotBeOpenedIsToldAndItsWorkOffered)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    const auto work = randomOnes(62);
    const auto file = writeDeadSession(kept, "odd", {{"odd-set", 1000, work}});
    const auto lock = kept.getChildFile("odd.lock");
    // A folder of the lock's name takes its place, so opening the lock fails for a reason other
    // than being held.
    ASSERT_TRUE(lock.deleteFile());
    ASSERT_TRUE(lock.createDirectory().wasOk());

    Session session(data);
    ASSERT_EQ(session.offered.size(), 1u) << "not taken for a live editor's";
    EXPECT_TRUE(KeptWork::sameValues(session.offered[0].presets, work));
    const auto problems = session.keeper.getStatus().problems;
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(lock.getFullPathName())) << problems[0];
    EXPECT_TRUE(file.existsAsFile()) << "left where it is: it may be a live editor's";
}
#endif

TEST(KeptWork, AFolderThatCannotBeWrittenIsToldUntilItCanBeAgain)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    ASSERT_TRUE(data.createDirectory().wasOk());
    // With a plain file of that name the folder cannot be made, so the keeper cannot write even
    // its first file. It must say so before there is any work to lose.
    ASSERT_TRUE(kept.replaceWithText("a file where the folder should be"));

    Session session(data);
    EXPECT_FALSE(session.keeper.getStatus().notKept.isEmpty());
    session.paste(1, randomPreset(63));
    EXPECT_FALSE(session.keeper.getStatus().notKept.isEmpty());

    ASSERT_TRUE(kept.deleteFile());
    // Room for several retries. No change is reported while the loop waits, so only the keeper's
    // own retry can clear the message; the loop ends as soon as it does.
    const auto deadline = juce::Time::getMillisecondCounter() + 4 * KeptWork::Keeper::retryMillis;
    while (session.keeper.getStatus().notKept.isNotEmpty() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(session.keeper.getStatus().notKept.isEmpty()) << "tried again with no change to wait for";
    EXPECT_TRUE(session.keeper.waitUntilIdle(5000));
    const auto files = namesIn(kept);
    ASSERT_EQ(files.size(), 2) << files.joinIntoString(" ");
    const auto written = KeptWork::readFile(kept.getChildFile(files[0].endsWith(".xml") ? files[0] : files[1]));
    ASSERT_EQ(written.sets.size(), 1u);
    EXPECT_TRUE(KeptWork::sameValues(written.sets[0].presets[0], randomPreset(63)));
}

//==============================================================================
TEST(KeptWork, ALaterSessionsEditingNeverPushesOutAnEarlierSessionsSet)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    const auto earlier = randomPreset(64);
    {
        Session first(data);
        first.paste(1, earlier);
    }
    {
        Session second(data);
        ASSERT_EQ(second.offered.size(), 1u);
        second.paste(2, randomPreset(65));
        second.paste(3, randomPreset(66));
        // Each turn reports two states, without the last paste and with it, and both come back
        // twelve times. The repeats must not cost the earlier session its set.
        for (int pair = 0; pair < 12; ++pair)
        {
            second.store.undo();
            second.changed();
            second.store.redo();
            second.changed();
        }
        // Each round leaves an edit that the next round's dump replaces, so the session closes set
        // after set. The button goes round 1 to 10 and the value up to 25: round 13 sets button 4
        // to 14.
        for (int load = 0; load < 25; ++load)
        {
            second.loadSyx(randomOnes(200 + load), {2, 4});
            second.moduleDump(randomOnes(300 + load));
            second.editCc(5, 1 + load % 10, 1 + load);
        }
        EXPECT_TRUE(anyHolds(second.keeper.getKeptSets(), 1, earlier));
        EXPECT_FALSE(second.keeper.getStatus().atLimit);
    }
    Session third(data);
    EXPECT_TRUE(anyHolds(third.offered, 1, earlier)) << third.offered.size() << " sets offered";
}

// Sets are ordered by the sequence of their last changes, not by their times. By time the list
// would come out backwards: 2100 first, then 1970, then the edit made at 0.
TEST(KeptWork, AClockSetBackOrForwardDoesNotReorderSets)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data");
    const auto first = randomPreset(67), second = randomPreset(68);
    juce::int64 now = 4102444800000; // 2100
    {
        // The lambda refers to now, so an assignment to it moves the clock of a session already
        // running.
        Session ahead(data, [&] { return now; });
        ahead.paste(1, first);
    }
    now = 1000; // 1970
    {
        Session behind(data, [&] { return now; });
        behind.paste(1, second);
        // A new run, at a time far ahead, then an edit in it with the clock at its start.
        now = 4102444800000 * 2;
        // Done on the store and reported with no id, so the keeper sees a new run and not a set
        // brought back.
        behind.store.loadKept(randomOnes(72));
        behind.changed();
        now = 0;
        behind.editCc(3, 1, 42);
    }
    Session last(data);
    ASSERT_EQ(last.offered.size(), 3u);
    EXPECT_EQ(last.offered[0].presets[2].buttons[0].cc, 42) << "the last change, whatever its time";
    EXPECT_TRUE(KeptWork::sameValues(last.offered[1].presets[0], second));
    EXPECT_TRUE(KeptWork::sameValues(last.offered[2].presets[0], first)) << "the earlier session last";
}

// Fills the keeper past its limit with runs of one session. What has to give way is that session's
// older runs; the set from the earlier session and the newest run stay.
TEST(KeptWork, TheBoundThinsOnlyThisSessionsOlderRunsAndSaysSo)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    const auto earlier = randomOnes(70);
    writeDeadSession(kept, "earlier", {{"earlier-set", 1000, earlier}});

    Session session(data);
    // Each load of other presets under a paste closes a run with values of its own.
    const auto perSet = KeptWork::writeSets({{"x", 0, earlier}}).getSize();
    // perSet is the size of a file with a single set, used as the measure of a run. If 100 sets
    // fitted, 110 runs would be made, enough to pass the limit.
    const int runs = static_cast<int>(KeptWork::maxKeptBytes / perSet) + 10;
    for (int run = 0; run < runs; ++run)
    {
        session.store.loadKept(randomOnes(1000 + run));
        session.keeper.presetsChanged(session.store.getWorkRun(), session.store.getPresets(), session.store.getHolds());
    }
    ASSERT_TRUE(session.keeper.waitUntilIdle(60000));
    EXPECT_TRUE(session.keeper.getStatus().atLimit);
    const auto sets = session.keeper.getKeptSets();
    EXPECT_TRUE(std::any_of(sets.begin(), sets.end(), [](const Set& set) { return set.id == "earlier-set"; }));
    EXPECT_TRUE(KeptWork::sameValues(sets.front().presets, randomOnes(1000 + runs - 1))) << "the newest stays";
    // The limit may be passed, but by no more than the size of one set's file.
    EXPECT_LE(KeptWork::writeSets(sets).getSize(), KeptWork::maxKeptBytes + perSet);
}

#if !JUCE_WINDOWS
// The freedesktop trash, under XDG_DATA_HOME, which a test can point anywhere.
TEST(KeptWork, ADropMovesTheFilesToTheTrashOrAsksWhereThereIsNone)
{
    ScratchFolder scratch;
    const auto data = scratch.folder.getChildFile("data"), kept = data.getChildFile("kept");
    const auto earlier = randomOnes(71);
    writeDeadSession(kept, "ended", {{"ended-set", 1000, earlier}});
    const auto trashHome = scratch.folder.getChildFile("home");
    // A path below a plain file cannot be created, so with this as the data home there can be no
    // trash folder.
    const auto noTrashHome = scratch.folder.getChildFile("plain-file");
    // Kept to be put back at the end, since the variable belongs to the whole process and later
    // tests would see the change.
    const auto before = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    ASSERT_TRUE(noTrashHome.replaceWithText("x"));

    Session session(data);
    ASSERT_EQ(session.offered.size(), 1u);
    const auto own = namesIn(kept);

    datahome::setVariable("XDG_DATA_HOME", noTrashHome.getFullPathName());
    // The run in the table has no work, so this asks for every set to go. Without a trash the
    // keeper changes nothing and reports noTrash; it is up to the caller to ask the user and call
    // again.
    session.keeper.dropAllBut(session.store.getWorkRun());
    EXPECT_TRUE(session.keeper.waitUntilIdle(5000));
    auto outcome = session.keeper.takeDropOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, KeptWork::Keeper::DropOutcome::Kind::noTrash);
    EXPECT_EQ(session.keeper.getKeptSets().size(), 1u) << "nothing dropped without the question";
    EXPECT_EQ(namesIn(kept), own);

    datahome::setVariable("XDG_DATA_HOME", trashHome.getFullPathName());
    session.keeper.dropAllBut(session.store.getWorkRun());
    EXPECT_TRUE(session.keeper.waitUntilIdle(5000));
    outcome = session.keeper.takeDropOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, KeptWork::Keeper::DropOutcome::Kind::trashed) << outcome->reason;
    EXPECT_EQ(outcome->files, 1);
    EXPECT_TRUE(session.keeper.getKeptSets().empty());
    const auto trashed = trashHome.getChildFile("Trash/files").findChildFiles(juce::File::findFiles, false);
    ASSERT_EQ(trashed.size(), 1);
    const auto reading = KeptWork::readFile(trashed[0]);
    ASSERT_EQ(reading.sets.size(), 1u);
    EXPECT_TRUE(KeptWork::sameValues(reading.sets[0].presets, earlier));
    // A trashed file has a record of the same name under info, with the path it came from, which
    // is what a file manager needs to restore it. Only the folder is compared, as the name of the
    // session's own file is not known here.
    const auto info = trashHome.getChildFile("Trash/info/" + trashed[0].getFileName() + ".trashinfo");
    EXPECT_TRUE(info.loadFileAsString().contains("Path=" + kept.getFullPathName())) << info.loadFileAsString();

    // Asked and answered: deleted, with no trash.
    writeDeadSession(kept, "ended-again", {{"ended-again-set", 2000, randomOnes(73)}});
    {
        Session next(data);
        ASSERT_EQ(next.offered.size(), 1u);
        datahome::setVariable("XDG_DATA_HOME", noTrashHome.getFullPathName());
        next.keeper.dropAllBut(next.store.getWorkRun(), true);
        EXPECT_TRUE(next.keeper.waitUntilIdle(5000));
        outcome = next.keeper.takeDropOutcome();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->kind, KeptWork::Keeper::DropOutcome::Kind::deleted) << outcome->reason;
        EXPECT_EQ(kept.getNumberOfChildFiles(juce::File::findFiles, "*.xml"), 0);
        EXPECT_FALSE(kept.getChildFile("ended-again.lock").exists());
    }
    // Still the one file from before, so the second drop was a deletion and did not reach the
    // trash.
    EXPECT_EQ(trashHome.getChildFile("Trash/files").getNumberOfChildFiles(juce::File::findFiles), 1);
    datahome::setVariable("XDG_DATA_HOME", before);
}
#endif
