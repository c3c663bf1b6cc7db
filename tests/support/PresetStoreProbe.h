// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessageLoop.h"
#include "PanelLayout.h"
#include "PresetFileActions.h"
#include "PresetFixtures.h"
#include "PresetUploader.h"
#include "RecordedMessages.h"
#include "TableCells.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The tests name the panel's places and colours as the scripts do.
namespace PanelLayout = pentrix::app::PanelLayout;

// What a user or the module can tell of a preset store: its records, the Button texts, and the
// rows that its table shows on screen.
namespace storeprobe
{
/** Texts as "01 02 ...", one preset a line. */
inline juce::String describeTexts(const std::shared_ptr<const pentrix::core::ButtonTexts>& texts)
{
    juce::StringArray lines;
    if (texts != nullptr)
        for (const auto& preset : *texts)
            lines.add(juce::StringArray(preset.data(), static_cast<int>(preset.size())).joinIntoString(" "));
    return lines.joinIntoString("\n");
}

/** The records as "ch/cc" per button, one preset a line. */
inline juce::String describe(const juce::Array<pentrix::core::Preset>& presets)
{
    juce::StringArray lines;
    for (const auto& preset : presets)
    {
        juce::StringArray buttons;
        for (const auto& button : preset.buttons)
            buttons.add(juce::String(button.ch) + "/" + juce::String(button.cc));
        lines.add(buttons.joinIntoString(" "));
    }
    return lines.joinIntoString("\n");
}

/** Each row as its cells read on screen: the Button text and what the two combo boxes show. */
inline juce::StringArray shownRows(pentrix::app::PresetTable& table)
{
    juce::StringArray rows;
    for (int row = 0; row < table.getNumRows(); ++row)
        rows.add(table.getStore().getTextForRow(row, pentrix::core::PresetStore::Column::button) + " " +
                 cellText(table, 2, row) + " " + cellText(table, 3, row));
    return rows;
}

/** The channel and CC columns a preset's records would show, in button order: "ch cc" per row. */
inline juce::StringArray valuesOf(const pentrix::core::Preset& preset)
{
    juce::StringArray rows;
    for (const auto& button : preset.buttons)
        rows.add(juce::String(button.ch) + " " + juce::String(button.cc));
    return rows;
}

/** The shown rows without their Button text, to compare with valuesOf. */
inline juce::StringArray shownValues(pentrix::app::PresetTable& table)
{
    juce::StringArray values;
    for (const auto& row : shownRows(table))
        values.add(row.fromFirstOccurrenceOf(" ", false, false));
    return values;
}

/** The store's records, both sets of Button texts and which one shows, and the rows it offers the
    table, without a window. */
inline juce::String describeStore(const pentrix::core::PresetStore& store)
{
    juce::StringArray rows;
    for (int row = 0; row < store.getRowCount(); ++row)
        rows.add(store.getTextForRow(row, pentrix::core::PresetStore::Column::button) + ":" +
                 store.getTextForRow(row, pentrix::core::PresetStore::Column::channel) + "/" +
                 store.getTextForRow(row, pentrix::core::PresetStore::Column::cc));

    const auto snapshot = store.takeSnapshot();
    return "records:\n" + describe(store.getPresets()) + "\nstart texts:\n" + describeTexts(snapshot.startTexts) +
           "\narrived texts:\n" + describeTexts(snapshot.arrivedTexts) + "\nrows: " + rows.joinIntoString(", ") +
           "\narrived shown: " + (store.isShowingArrivedPresets() ? "yes" : "no") +
           "\ncurrent preset: " + juce::String(store.getCurrentPreset());
}

/** Everything above at once, with the rows as the table shows them, for "nothing changed". */
inline juce::String describeStore(pentrix::app::PresetTable& table)
{
    return describeStore(table.getStore()) + "\nshown: " + shownRows(table).joinIntoString(", ");
}

/** A store on screen where the panel puts it, its table filled. */
class StoreOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.setBounds(PanelLayout::table);
        table.addToDesktop(0);
        table.setVisible(true);
        ASSERT_TRUE(runLoopUntil(
            [this]
            {
                return table.getNumRows() == pentrix::protocol::SysexCodec::numButtons &&
                       !shownRows(table).joinIntoString(",").contains("<none>");
            }));
    }

    void switchTo(int preset) { table.showPreset(preset); }

    /** Picks a value in a cell's combo box, as a user does. */
    void pick(int columnId, int row, int value)
    {
        auto* editor = cellEditor(table, columnId, row);
        ASSERT_NE(editor, nullptr);
        editor->getComboBox().setSelectedId(value, juce::sendNotificationSync);
    }

    /** Waits for the table to show `values` (as valuesOf gives them); true when it does. */
    bool waitUntilShown(const juce::StringArray& values)
    {
        return runLoopUntil([&] { return shownValues(table) == values; });
    }

    /** Lets pending messages, such as a table refresh, through. */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    std::shared_ptr<RecordedMessages::Record> messages = std::make_shared<RecordedMessages::Record>();
    RecordedMessages recorded {messages};
    pentrix::core::PresetStore store;
    pentrix::app::PresetTable table {store};
    pentrix::app::PresetFileActions files {store, recorded};
    pentrix::app::PresetUploader uploads {store, recorded};
};
} // namespace storeprobe
