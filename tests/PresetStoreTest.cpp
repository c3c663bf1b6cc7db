// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetStore.h"
#include "PresetFixtures.h"
#include "PresetStoreProbe.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
using fixtures::switchTo;
using storeprobe::describeStore;

/** The Button texts, Ch and CC of the shown rows as "Button:ch/cc". */
juce::StringArray rowsOf(const PresetStore& store)
{
    juce::StringArray rows;
    for (int row = 0; row < store.getRowCount(); ++row)
        rows.add(store.getTextForRow(row, PresetStore::Column::button) + ":" +
                 store.getTextForRow(row, PresetStore::Column::channel) + "/" +
                 store.getTextForRow(row, PresetStore::Column::cc));
    return rows;
}

/** The rows the embedded document gives for a preset, its Button texts as written there. */
juce::StringArray embeddedRows(int presetNumber)
{
    const auto document = DefaultDocument::parse();
    juce::StringArray rows;
    // The items belong to the parsed document, which has to stay alive until the loop is done. The
    // result of findPreset is used unchecked, so the number must be one the document holds, 1 to
    // 9.
    for (auto* item : PresetDocument::findPreset(document.get(), presetNumber)->getChildIterator())
        rows.add(item->getStringAttribute("Button") + ":" + item->getStringAttribute("Ch") + "/" +
                 item->getStringAttribute("CC"));
    return rows;
}
} // namespace

TEST(PresetStore, StartsWithTheDefaultsAndTheirButtonTextsAndNineRecords)
{
    PresetStore store;

    const auto defaults = fixtures::defaultPresets();
    ASSERT_EQ(store.getPresets().size(), SysexCodec::numPresets);
    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(store.getPresets()[p].buttons, defaults[p].buttons) << "preset " << p + 1;

    EXPECT_EQ(store.getRowCount(), SysexCodec::numButtons);
    EXPECT_EQ(rowsOf(store), embeddedRows(1));
    // The embedded document writes its Button texts with a leading zero. Presets that arrived show
    // "1" instead, so this text tells which of the two sets is in use.
    EXPECT_EQ(store.getTextForRow(0, PresetStore::Column::button), "01");
    EXPECT_EQ(store.getCurrentPreset(), 1);
    EXPECT_FALSE(store.isShowingArrivedPresets());
}

TEST(PresetStore, SwitchingPresetsMovesTheRowsAndChangesNothingElse)
{
    PresetStore store;
    const auto recordsBefore = store.getPresets();
    const auto before = store.takeSnapshot();

    // The list goes back to 3 and to 1, so a preset is also shown again after others were.
    for (int preset : {3, 9, 3, 1, 5})
    {
        switchTo(store, preset);
        EXPECT_EQ(store.getCurrentPreset(), preset);
        EXPECT_EQ(rowsOf(store), embeddedRows(preset));
        // In the defaults each preset's channel is its own number, so the first row alone tells
        // which preset the mapping came from.
        EXPECT_EQ(store.getMappingForRow(0)->ch, preset);
    }

    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(store.getPresets()[p].buttons, recordsBefore[p].buttons);
    const auto after = store.takeSnapshot();
    EXPECT_EQ(after.startTexts, before.startTexts);
    EXPECT_EQ(after.arrivedTexts, before.arrivedTexts);
    // Showing another preset is no undo step.
    EXPECT_FALSE(store.canUndo());
}

TEST(PresetStore, APresetNumberOutsideOneToNineShowsNoRows)
{
    PresetStore store;
    const auto before = describeStore(store);
    // 0 and 10 lie just outside the range. With no rows, even row 0 does not exist: reads give -1,
    // no mapping or an empty text, and an edit or a paste reports that no preset changed.
    for (int preset : {0, 10, 42})
    {
        switchTo(store, preset);
        EXPECT_EQ(store.getRowCount(), 0);
        EXPECT_EQ(store.getButtonIndexForRow(0), -1);
        EXPECT_FALSE(store.getMappingForRow(0).has_value());
        EXPECT_EQ(store.getTextForRow(0, PresetStore::Column::button), "");
        EXPECT_FALSE(store.edit(0, PresetStore::Column::cc, 5).any());
        EXPECT_FALSE(store.replaceShownPreset(fixtures::defaultPresets()[1]).any());
        store.sortRows(PresetStore::Column::cc, false);
    }
    switchTo(store, 1);
    // Back at preset 1 the store must look untouched, so neither the refused edits nor the sort
    // without rows may leave a trace.
    EXPECT_EQ(describeStore(store), before);
}

TEST(PresetStore, PresetsFromTheModuleShowTheEditorsButtonTextsFromThenOn)
{
    PresetStore store;
    switchTo(store, 6);

    // The dump carries the default values, so the Button texts are all that can change, from "01"
    // to "1".
    const auto dump = PresetDumps::encodeAllPresetsDump(fixtures::defaultPresets());
    store.applyDump(EditorProtocol::decodeDump(dump.data(), dump.size()));

    EXPECT_TRUE(store.isShowingArrivedPresets());
    EXPECT_EQ(store.getCurrentPreset(), 6);
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        // Presets that were not on screen when the dump came must show the new texts too.
        switchTo(store, n);
        for (int k = 0; k < SysexCodec::numButtons; ++k)
            EXPECT_EQ(store.getTextForRow(k, PresetStore::Column::button), juce::String(k + 1));
    }
}
