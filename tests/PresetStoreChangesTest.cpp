// SPDX-License-Identifier: GPL-3.0-or-later
// Each kind of change to the presets, on the store alone, against what it leaves saved, held and
// kept: which presets' values changed, whether the presets are work (in no file and not on the
// module), which presets the module does not hold as shown, whether the last file holds them all,
// and whether the run of work goes on, starts anew or ends.
#include "PresetFixtures.h"
#include "PresetStore.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
// The same seed gives the same presets at each call, so a row can make its values anew without
// storing them. Rows use other seeds than fromModule, so that their presets differ from the
// module's.
juce::Array<Preset> randomOnes(int seed)
{
    juce::Random random(seed);
    return fixtures::randomPresets(random, 1, 16);
}

// Turns raw bytes into the update that a store takes, by the same decoder for dumps of one preset
// and of all.
EditorProtocol::DumpUpdate decoded(const SysexCodec::Bytes& dump)
{
    return EditorProtocol::decodeDump(dump.data(), dump.size());
}

// Lists the preset numbers, counted from 1, for which includes holds: "1 3 5 9", or an empty
// string for none. Compared as text, a failure shows the whole list and not just one wrong preset.
juce::String numbers(const std::function<bool(int)>& includes)
{
    juce::StringArray list;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (includes(n))
            list.add(juce::String(n));
    return list.joinIntoString(" ");
}

/** Every button's values are what the file last written or read holds. */
bool allInFile(const PresetStore& store)
{
    // Looks up each button's slot by its place. An empty slot means that no file has given this
    // button a value, and one such slot makes the answer false, so after a file with only some
    // presets it stays false.
    for (int p = 0; p < SysexCodec::numPresets; ++p)
        for (int k = 0; k < SysexCodec::numButtons; ++k)
        {
            const auto& held = store.getHolds().file[PresetDocument::buttonSlot(p, k)];
            const auto& button = store.getPresets()[p].buttons[k];
            if (!held || held->ch != button.ch || held->cc != button.cc)
                return false;
        }
    return true;
}

// What became of the run of work, told by getWorkRun: 0 when ended, the same number when it goes
// on, another number that is not 0 when it starts anew.
enum class Run
{
    ended,
    goesOn,
    startsAnew
};

// One kind of change and what must be true after it. The start is the same for each row: the
// module holds all nine presets as shown, except for the edit of preset 1, and no file has been
// read or written.
struct ChangeRow
{
    // Also becomes the name of the test, so it must be unique and made only of characters that
    // GoogleTest allows there.
    const char* name;
    // Makes the change and returns which presets' values it altered. The folder is for rows that
    // need a file.
    std::function<ChangedPresets(PresetStore&, const juce::File& folder)> change;
    // Preset numbers in the form that numbers gives. This is about values changed by this step,
    // not about what differs from the module.
    const char* changes;
    bool work;
    // In the same form, the presets for which differsFromModule must hold afterwards. Preset 1
    // stays in the list until its edit is undone, replaced by the module's values or shown to have
    // arrived.
    const char* notOnModule;
    bool inFile;
    Run run;
};

// GoogleTest finds this through the row's namespace and prints the name in a failure; without it,
// it would print the bytes of the struct.
void PrintTo(const ChangeRow& row, std::ostream* os)
{
    *os << row.name;
}

// The values that the module sends at the start. Rows read them when they run, to work out an edit
// that is sure to differ or to put the old value back.
const auto fromModule = randomOnes(1);

/** Which presets' values an action that tells no ChangedPresets of its own changed. */
ChangedPresets changedBy(PresetStore& store, const std::function<void()>& action)
{
    // auto makes a copy here, also if the getter returns a reference, so the action can't change
    // what it is compared with.
    const auto before = store.getPresets();
    action();
    auto changed = ChangedPresets::none();
    // Compares values only, preset by preset. An action that leaves the values alone, such as a
    // save or an upload, gives none, whatever else it does to the store.
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (!KeptWork::sameValues(before[n - 1], store.getPresets()[n - 1]))
            changed |= ChangedPresets::only(n);
    return changed;
}

/** A PresetDump of preset `number` with these values, as the module sends it. */
ChangedPresets dumpOf(PresetStore& store, const Preset& preset, int number)
{
    // number counts from 1 and the dump's preset from 0, so preset 1 is encoded as 0.
    return store.applyDump(decoded(PresetDumps::encodePresetDump(preset, number - 1)));
}

/** A .syx file of PresetDumps for some presets. */
juce::File sysexFileOf(const juce::File& folder, const juce::Array<Preset>& values,
                       std::initializer_list<int> presetNumbers)
{
    // Puts the dumps one after another in a single file, in the order of the given numbers. For
    // {3, 5, 9} that is three dumps, and the file says nothing of the other six presets.
    SysexCodec::Bytes bytes;
    for (int n : presetNumbers)
    {
        const auto dump = PresetDumps::encodePresetDump(values[n - 1], n - 1);
        bytes.insert(bytes.end(), dump.begin(), dump.end());
    }
    const auto file = folder.getChildFile("part.syx");
    EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    return file;
}

juce::File savedFileOf(const juce::File& folder, const juce::Array<Preset>& values)
{
    // Saves through a second store, so that the store under test knows nothing of this file until
    // it loads it.
    PresetStore other;
    other.loadKept(values);
    const auto file = folder.getChildFile("other.xml");
    EXPECT_TRUE(other.save(file).wasOk());
    return file;
}

// Empty on purpose: it only carries the row into the test body.
class StoreChanges : public ::testing::TestWithParam<ChangeRow>
{
};
} // namespace

// From the same start: the module's presets arrived, then the user changed button 1 of preset 1.
TEST_P(StoreChanges, LeaveWhatIsSavedHeldAndKept)
{
    const auto& row = GetParam();
    ScratchFolder scratch;
    PresetStore store;
    // After the dump the module is known to hold all nine presets as shown, so the edit below is
    // the only difference.
    store.applyDump(decoded(PresetDumps::encodeAllPresetsDump(fromModule)));
    // edit acts on the preset that is shown, so preset 1 has to be shown first.
    store.showPreset(1);
    // Gives another value that is still within 1 to 127: 5 becomes 6, and 127 becomes 1. An edit
    // to the same value would be no change and would leave no work to start from.
    store.edit(0, PresetStore::Column::cc, fromModule[0].buttons[0].cc % 127 + 1);
    ASSERT_TRUE(store.hasUnsavedPresets());
    const int runBefore = store.getWorkRun();
    // 0 stands for no run, so the comparisons below only mean something if one is under way here.
    ASSERT_NE(runBefore, 0);

    // The row's change is the only step between the start and the checks.
    const auto changed = row.change(store, scratch.folder);

    // Four separate answers of the store follow, because they can disagree: after an edit back to
    // the module's value preset 1 has changed, yet nothing is unsaved and nothing differs from the
    // module.
    EXPECT_EQ(numbers([&](int n) { return changed.contains(n); }), row.changes);
    EXPECT_EQ(store.hasUnsavedPresets(), row.work);
    EXPECT_EQ(numbers([&](int n) { return store.differsFromModule(n); }), row.notOnModule);
    EXPECT_EQ(allInFile(store), row.inFile);
    switch (row.run)
    {
        case Run::ended:
            EXPECT_EQ(store.getWorkRun(), 0);
            break;
        case Run::goesOn:
            EXPECT_EQ(store.getWorkRun(), runBefore);
            break;
        case Run::startsAnew:
            // Both checks are needed: 0 also differs from runBefore, but would mean that the run
            // had ended.
            EXPECT_NE(store.getWorkRun(), 0);
            EXPECT_NE(store.getWorkRun(), runBefore);
            break;
    }
}

// Each row becomes a test of its own, with a new store and scratch folder, so their order doesn't
// matter. The expected values follow the row's change in the order of ChangeRow: changes, work,
// notOnModule, inFile, run.
INSTANTIATE_TEST_SUITE_P(EachKind, StoreChanges,
                         ::
                             testing::Values(ChangeRow {"AnEditOfAnotherPreset",
                                                        [](PresetStore& s, const juce::File&)
                                                        {
                                                            // The edit goes to the shown preset, so preset 2 is
                                                            // shown first. Preset 1 still holds the edit from
                                                            // the start, which is why "1 2" differ from the
                                                            // module though only "2" changed here.
                                                            s.showPreset(2);
                                                            return s.edit(2, PresetStore::Column::cc,
                                                                          fromModule[1].buttons[2].cc % 127 + 1);
                                                        },
                                                        "2", true, "1 2", false, Run::goesOn},
                                             ChangeRow {"AnEditBackToTheModulesValue",
                                                        [](PresetStore& s, const juce::File&) {
                                                            // With the old CC back there is no work left, yet
                                                            // the run keeps its number: an edit doesn't end it,
                                                            // even when it leaves nothing unsaved.
                                                            return s.edit(0, PresetStore::Column::cc,
                                                                          fromModule[0].buttons[0].cc);
                                                        },
                                                        "1", false, "", false, Run::goesOn},
                                             ChangeRow {"APaste",
                                                        [](PresetStore& s, const juce::File&)
                                                        {
                                                            // As with an edit, the paste goes to the preset that
                                                            // is shown.
                                                            s.showPreset(3);
                                                            return s.replaceShownPreset(randomOnes(2)[0]);
                                                        },
                                                        "3", true, "1 3", false, Run::goesOn},
                                             ChangeRow {
                                                 "ALoadOfAllPresets",
                                                 [](PresetStore& s, const juce::File& folder)
                                                 {
                                                     // The file holds all nine presets, so what is shown
                                                     // is then in a file and the run ends. The module has
                                                     // none of these values, so all nine are listed as
                                                     // differing.
                                                     const auto file = savedFileOf(folder, randomOnes(3));
                                                     return changedBy(s, [&] { EXPECT_TRUE(s.load(file).wasOk()); });
                                                 },
                                                 "1 2 3 4 5 6 7 8 9", false, "1 2 3 4 5 6 7 8 9", true, Run::ended},
                                             ChangeRow {
                                                 "ALoadOfSomePresets",
                                                 [](PresetStore& s, const juce::File& folder)
                                                 {
                                                     // Only 3, 5 and 9 are replaced. The edit of preset 1
                                                     // stays and is in no file, so there is still work,
                                                     // but the load changed what is being worked on and a
                                                     // new run starts. The presets that differ from the
                                                     // module are the edited one and the three loaded
                                                     // ones.
                                                     const auto file = sysexFileOf(folder, randomOnes(4), {3, 5, 9});
                                                     return changedBy(s, [&] { EXPECT_TRUE(s.load(file).wasOk()); });
                                                 },
                                                 "3 5 9", true, "1 3 5 9", false, Run::startsAnew},
                                             ChangeRow {"TheModulesDumpOfAllPresets",
                                                        [](PresetStore& s, const juce::File&) {
                                                            // What the module sends replaces the edit as well,
                                                            // and the module holds all of it, so no work is left
                                                            // although no file has it.
                                                            return s.applyDump(decoded(
                                                                PresetDumps::encodeAllPresetsDump(randomOnes(5))));
                                                        },
                                                        "1 2 3 4 5 6 7 8 9", false, "", false, Run::ended},
                                             ChangeRow {"TheModulesDumpOfTheEditedPreset",
                                                        [](PresetStore& s, const juce::File&)
                                                        { return dumpOf(s, fromModule[0], 1); },
                                                        "1", false, "", false, Run::ended},
                                             ChangeRow {"AnUndo",
                                                        [](PresetStore& s, const juce::File&) { return s.undo(); }, "1",
                                                        false, "", false, Run::ended},
                                             ChangeRow {"AnUndoAndARedo",
                                                        [](PresetStore& s, const juce::File&)
                                                        {
                                                            // Undo takes back the edit and ends the run, as the
                                                            // row before shows. Redo brings the edit back as new
                                                            // work under another number. The row returns only
                                                            // what redo changed.
                                                            s.undo();
                                                            return s.redo();
                                                        },
                                                        "1", true, "1", false, Run::startsAnew},
                                             ChangeRow {"ARestoreOfKeptWork",
                                                        [](PresetStore& s, const juce::File&)
                                                        { return s.loadKept(randomOnes(6)); },
                                                        "1 2 3 4 5 6 7 8 9", true, "1 2 3 4 5 6 7 8 9", false,
                                                        Run::startsAnew},
                                             ChangeRow {
                                                 "ASave",
                                                 [](PresetStore& s, const juce::File& folder) {
                                                     // save returns a result and not the changed presets,
                                                     // so changedBy finds them; here it must find none.
                                                     // Preset 1 still differs from the module, because a
                                                     // save sends nothing.
                                                     return changedBy(
                                                         s,
                                                         [&] {
                                                             EXPECT_TRUE(
                                                                 s.save(folder.getChildFile("saved.syx")).wasOk());
                                                         });
                                                 },
                                                 "", false, "1", true, Run::ended},
                                             ChangeRow {"ASaveOfWhatWasShownBeforeAnEdit",
                                                        [](PresetStore& s, const juce::File& folder)
                                                        {
                                                            return changedBy(
                                                                s,
                                                                [&]
                                                                {
                                                                    // A copy from before the next edit, like what a save
                                                                    // dialog would have been opened on.
                                                                    const auto shown = s.getPresets();
                                                                    // Changes the channel of the sixth button within 1
                                                                    // to 16: 3 becomes 4, and 16 becomes 1.
                                                                    s.edit(5, PresetStore::Column::channel,
                                                                           fromModule[0].buttons[5].ch % 16 + 1);
                                                                    // The file gets the older values, so the new channel
                                                                    // is in no file. Taking the presets as saved would
                                                                    // end the run and lose track of that edit, so it
                                                                    // must go on.
                                                                    EXPECT_TRUE(
                                                                        s.save(folder.getChildFile("saved.xml"), shown)
                                                                            .wasOk());
                                                                });
                                                        },
                                                        "1", true, "1", false, Run::goesOn},
                                             // Sent is not held: the edit stays work, marked, until the module shows
                                             // it.
                                             ChangeRow {"AnUploadOfTheEditedPreset",
                                                        [](PresetStore& s, const juce::File&)
                                                        {
                                                            return changedBy(
                                                                s,
                                                                [&] {
                                                                    // uploadPreset counts from 0, so this is the edited
                                                                    // preset 1. The callback takes the place of sending
                                                                    // and reports success.
                                                                    EXPECT_TRUE(
                                                                        s.uploadPreset(0, [](const SysexCodec::Bytes&)
                                                                                       { return true; })
                                                                            .wasOk());
                                                                });
                                                        },
                                                        "", true, "1", false, Run::goesOn},
                                             ChangeRow {"TheModulesDumpShowingAnUpload",
                                                        [](PresetStore& s, const juce::File&)
                                                        {
                                                            return changedBy(
                                                                s,
                                                                [&]
                                                                {
                                                                    // Returns the bytes that went out, or nothing, so
                                                                    // that the row can send them back as if the module
                                                                    // had shown them.
                                                                    const auto sent =
                                                                        s.upload(0, [](const SysexCodec::Bytes&)
                                                                                 { return true; });
                                                                    // Needed before the bytes are used below. ASSERT
                                                                    // works in this lambda because it returns nothing.
                                                                    ASSERT_TRUE(sent.has_value());
                                                                    // Records what the module holds without touching the
                                                                    // presets shown, so the list of changes is empty.
                                                                    // The dump matches the edit, so preset 1 no longer
                                                                    // differs and the run ends, though no file holds it.
                                                                    s.learnModuleHolds(EditorProtocol::decodeDump(
                                                                        sent->data(), sent->size()));
                                                                });
                                                        },
                                                        "", false, "", false, Run::ended},
                                             ChangeRow {"AnUploadTheModuleDidNotAnswer",
                                                        [](PresetStore& s, const juce::File&) {
                                                            return changedBy(
                                                                s,
                                                                [&] {
                                                                    // The callback returns false for each dump it is
                                                                    // given, and the upload's own result is still ok.
                                                                    // What counts is that nothing is taken as held:
                                                                    // preset 1 stays marked, and the work and its run go
                                                                    // on as before.
                                                                    EXPECT_TRUE(s.uploadAll([](const SysexCodec::Bytes&)
                                                                                            { return false; })
                                                                                    .wasOk());
                                                                });
                                                        },
                                                        "", true, "1", false, Run::goesOn}),
                         [](const ::testing::TestParamInfo<ChangeRow>& row) { return std::string(row.param.name); });
