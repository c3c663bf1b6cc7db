// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFixtures.h"
#include "PresetStore.h"
#include "PresetStoreProbe.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

// Undo and redo of the presets' values, and which presets the module does not have, on the store
// alone: the values, the Button texts, the rows offered to the table and the marks.

namespace
{
using storeprobe::describe;
using storeprobe::describeStore;

constexpr auto ch = PresetStore::Column::channel, cc = PresetStore::Column::cc;

void applyDump(PresetStore& store, const SysexCodec::Bytes& dump)
{
    // Takes the encoded bytes through the decoder instead of handing over presets, so the store
    // receives what a message from the module would give it.
    store.applyDump(EditorProtocol::decodeDump(dump.data(), dump.size()));
}

using fixtures::switchTo;

/** "1 2" for presets 1 and 2 marked as changed since the module last had them. */
juce::String marked(const PresetStore& store)
{
    // The numbers are in ascending order with one space between them, and an empty string means
    // that no preset is marked.
    juce::StringArray numbers;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (store.differsFromModule(n))
            numbers.add(juce::String(n));
    return numbers.joinIntoString(" ");
}

// Gives a set of changed presets the same text form as marked. A set holding 3 and 6 becomes "3
// 6", and an empty set gives an empty string.
juce::String changedNumbers(ChangedPresets changed)
{
    juce::StringArray numbers;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (changed.contains(n))
            numbers.add(juce::String(n));
    return numbers.joinIntoString(" ");
}

/** One kind of step: what it does to a store, and which presets it changes. */
struct Step
{
    const char* name;
    // Returns what the store itself reports as changed, which the test compares with the list in
    // changes.
    std::function<ChangedPresets(PresetStore&)> apply;
    const char* changes;
};

std::vector<Step> steps()
{
    // The fixed seed gives the same presets on each call, so both rounds of the test run the same
    // steps. The two draws below share the generator, and swapping them would exchange the
    // module's presets with the file's.
    juce::Random random(61);
    const auto fromModule = fixtures::randomPresets(random, 1, 16);
    const auto inFile = fixtures::randomPresets(random, 1, 16);

    // The lambdas hold copies of the preset arrays, because they run after this function has
    // returned and its locals are gone.
    return {
        {"a cell edit in preset 3",
         [](PresetStore& s)
         {
             switchTo(s, 3);
             return s.edit(4, cc, 99);
         },
         "3"},
        {"a load from file",
         [inFile](PresetStore& s)
         { return s.load(PresetDocument::readContents(*PresetDocument::createPresetFile(inFile))); },
         "1 2 3 4 5 6 7 8 9"},
        {"an AllPresetsDump",
         [fromModule](PresetStore& s)
         {
             const auto dump = PresetDumps::encodeAllPresetsDump(fromModule);
             return s.applyDump(EditorProtocol::decodeDump(dump.data(), dump.size()));
         },
         "1 2 3 4 5 6 7 8 9"},
        {"a PresetDump for preset 6",
         [fromModule](PresetStore& s)
         {
             // The dump counts presets from 0, so index 5 is preset 6. The same index picks the
             // values out of the array.
             const auto dump = PresetDumps::encodePresetDump(fromModule[5], 5);
             return s.applyDump(EditorProtocol::decodeDump(dump.data(), dump.size()));
         },
         "6"},
    };
}
} // namespace

TEST(PresetStoreHistory, UndoAndRedoBringBackValuesTextsAndRowsOfEachKindOfStep)
{
    for (const bool afterAHandshake : {false, true})
        for (const auto& step : steps())
        {
            SCOPED_TRACE(juce::String(step.name) + (afterAHandshake ? ", master view" : ", default view"));
            PresetStore store;
            // The dump puts the store into its other view, so undo and redo are checked in both.
            if (afterAHandshake)
                applyDump(store, PresetDumps::encodeConfigDump(fixtures::defaultPresets()));
            switchTo(store, 2);
            // This earlier edit is a history step of its own. Undoing the tested step must stop
            // right after it and not go back to the start values.
            store.edit(0, ch, 7);
            const auto before = describeStore(store);
            const int currentBefore = store.getCurrentPreset();

            EXPECT_EQ(changedNumbers(step.apply(store)), step.changes);
            const auto after = describeStore(store);
            // If the step changed nothing, the comparisons after undo and redo would prove
            // nothing, so the test stops here.
            ASSERT_NE(after, before);
            const int currentAfter = store.getCurrentPreset();

            // The cell edit moves to preset 3, while the first description was taken on preset 2.
            // Showing the earlier preset again lets the two descriptions be compared, and the redo
            // below does the same the other way round.
            store.showPreset(currentBefore);
            EXPECT_EQ(changedNumbers(store.undo()), step.changes);
            EXPECT_EQ(describeStore(store), before);

            store.showPreset(currentAfter);
            EXPECT_EQ(changedNumbers(store.redo()), step.changes);
            EXPECT_EQ(describeStore(store), after);
            // One undo leaves exactly one step to redo, and that step has now been used.
            EXPECT_FALSE(store.canRedo());
        }
}

TEST(PresetStoreHistory, UndoingTheHandshakeDumpBringsBackEditsAndMarksThem)
{
    PresetStore store;
    switchTo(store, 4);
    store.edit(2, cc, 77);
    store.edit(3, ch, 12);
    // A copy of the presets with both edits, kept because the dump below overwrites them in the
    // store.
    const auto edited = store.getPresets();
    EXPECT_EQ(marked(store), "") << "nothing is known of the module yet";

    juce::Random random(67);
    const auto fromModule = fixtures::randomPresets(random, 1, 16);
    applyDump(store, PresetDumps::encodeAllPresetsDump(fromModule));
    EXPECT_EQ(describe(store.getPresets()), describe(fromModule));
    // The store now holds what the module just sent, so nothing differs.
    EXPECT_EQ(marked(store), "");

    EXPECT_EQ(changedNumbers(store.undo()), "1 2 3 4 5 6 7 8 9");
    EXPECT_EQ(describe(store.getPresets()), describe(edited));
    // Row 2 of preset 4, which is still the one shown, has its edited CC back.
    EXPECT_EQ(store.getMappingForRow(2)->cc, 77);
    EXPECT_EQ(marked(store), "1 2 3 4 5 6 7 8 9") << "the module holds its own presets, not these";

    // The upload of preset 4 gives the module the edits; once its dump shows them, only that mark goes.
    const auto sent = store.upload(3);
    ASSERT_TRUE(sent.has_value());
    // upload counts presets from 0 while the marks count from 1, so upload(3) sends preset 4. The
    // bytes must be the edited values, not those of the dump that was undone.
    EXPECT_EQ(*sent, PresetDumps::encodePresetDump(edited[3], 3));
    // Updates only what is known of the module. The values in the store stay as they are, and the
    // mark of preset 4 goes because both sides now agree.
    store.learnModuleHolds(EditorProtocol::decodeDump(sent->data(), sent->size()));
    EXPECT_EQ(marked(store), "1 2 3 5 6 7 8 9");

    // Redo brings the module's earlier presets back into the store. Preset 4 of the module has
    // been overwritten by the upload in the meantime, so it is now the only one that differs.
    store.redo();
    EXPECT_EQ(marked(store), "4");
}

TEST(PresetStoreHistory, MarksFollowDumpsEditsUploadsAndUndo)
{
    PresetStore store;
    switchTo(store, 2);
    store.edit(0, cc, 50);
    // An edit alone sets no mark as long as the module's values are unknown.
    EXPECT_EQ(marked(store), "");

    // A request for preset 2 tells what the module holds of preset 2 only.
    applyDump(store, PresetDumps::encodePresetDump(fixtures::defaultPresets()[1], 1));
    EXPECT_EQ(marked(store), "");
    store.edit(0, cc, 51);
    EXPECT_EQ(marked(store), "2");
    // Marks come from comparing values, not from counting edits. CC 1 is what the dump gave this
    // row, so the mark goes although two edits were made.
    store.edit(0, cc, 1);
    EXPECT_EQ(marked(store), "") << "back to what the module holds";

    store.edit(1, ch, 9);
    // The callback reports that the bytes were sent. That makes the preset sent but unconfirmed,
    // and the mark stays until a dump shows the same values.
    const auto sent = store.upload(1, [](const SysexCodec::Bytes&) { return true; });
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(marked(store), "2") << "sent is not held";
    EXPECT_TRUE(store.isSentUnconfirmed(2));
    // The module's dump of those very values, asked for to compare, shows it holds them.
    store.learnModuleHolds(EditorProtocol::decodeDump(sent->data(), sent->size()));
    EXPECT_EQ(marked(store), "");
    EXPECT_FALSE(store.isSentUnconfirmed(2));
    // Undo takes channel 9 out of the store while the module has it, so the two differ again.
    store.undo();
    EXPECT_EQ(marked(store), "2") << "the module now holds the undone edit";
    // Valid indexes are 0 to 8 for the nine presets. Anything outside gives no bytes to send.
    EXPECT_FALSE(store.upload(9).has_value());
    EXPECT_FALSE(store.upload(-1).has_value());
}

TEST(PresetStoreHistory, KeepsTheLatestHundredStepsAndANewChangeDropsTheRedoSteps)
{
    PresetStore store;
    const auto start = describeStore(store);
    juce::StringArray states;
    // Rows go round from 0 to 9 and the CC stays within 1 to 127: edit 127 writes 1, edit 150
    // writes 24 to row 0. The state after edit i is kept at index i - 1.
    for (int i = 1; i <= 150; ++i)
    {
        store.edit(i % 10, cc, i % 127 + 1);
        states.add(describeStore(store));
    }

    int undone = 0;
    while (store.canUndo())
    {
        store.undo();
        ++undone;
    }
    EXPECT_EQ(undone, PresetStore::historyLimit);
    EXPECT_GE(PresetStore::historyLimit, 100);
    // The last state is at index 149 and each undo goes back one. With a limit of 100 the undos
    // end at index 49, the state after edit 50, and what came before can no longer be undone.
    EXPECT_EQ(describeStore(store), states[149 - PresetStore::historyLimit]);
    EXPECT_NE(describeStore(store), start);
    // Undo with nothing left is allowed and reports that no preset changed.
    EXPECT_TRUE(store.undo() == ChangedPresets::none());

    store.redo();
    store.redo();
    // Two redos move two states forward, to index 51 if the limit is 100. Steps beyond that are
    // still waiting, which gives the next edit something to drop.
    EXPECT_EQ(describeStore(store), states[151 - PresetStore::historyLimit]);
    store.edit(0, ch, 16);
    EXPECT_FALSE(store.canRedo());
    // Only the new edit is taken back. The dropped steps must not return with it.
    store.undo();
    EXPECT_EQ(describeStore(store), states[151 - PresetStore::historyLimit]);
}

TEST(PresetStoreHistory, WhatChangesNoValueIsNoStep)
{
    PresetStore store;
    // The dump carries the values a new store already has, so even a dump for all presets leaves
    // no step.
    applyDump(store, PresetDumps::encodeAllPresetsDump(fixtures::defaultPresets()));
    store.edit(0, cc, 1); // the value it has
    switchTo(store, 5);
    // Switching presets and sorting change only what is shown, not the values, so neither may
    // enter the history.
    store.sortRows(cc, false);
    EXPECT_FALSE(store.canUndo());

    // A dump for a preset index the module cannot hold writes nothing.
    auto outOfRange = PresetDumps::encodePresetDump(fixtures::defaultPresets()[0], 0);
    // Starts from a valid dump for index 0 and changes only the index. The highest one is 8, so 9
    // is the first out of range.
    outOfRange[4] = 9;
    applyDump(store, outOfRange);
    EXPECT_FALSE(store.canUndo());
}
