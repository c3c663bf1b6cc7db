// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessageLoop.h"
#include "PanelLayout.h"
#include "PresetFixtures.h"
#include "RecordedMessages.h"
#include "TableCells.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What a user or the module can tell of a preset store: its records, both documents, and the
// rows that its table shows on screen.
namespace storeprobe
{
inline juce::String textOf(const juce::XmlElement* element)
{
    return element != nullptr ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : juce::String("<none>");
}

/** The records as "ch/cc" per button, one preset a line. */
inline juce::String describe(const juce::Array<Preset>& presets)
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
inline juce::StringArray shownRows(PresetTable& store)
{
    juce::StringArray rows;
    for (int row = 0; row < store.getNumRows(); ++row)
    {
        const auto* item = store.getItemForRow(row);
        rows.add((item != nullptr ? item->getStringAttribute("Button") : juce::String("<none>")) + " " +
                 cellText(store, 2, row) + " " + cellText(store, 3, row));
    }
    return rows;
}

/** The channel and CC columns a preset's records would show, in button order: "ch cc" per row. */
inline juce::StringArray valuesOf(const Preset& preset)
{
    juce::StringArray rows;
    for (const auto& button : preset.buttons)
        rows.add(juce::String(button.ch) + " " + juce::String(button.cc));
    return rows;
}

/** The shown rows without their Button text, to compare with valuesOf. */
inline juce::StringArray shownValues(PresetTable& store)
{
    juce::StringArray values;
    for (const auto& row : shownRows(store))
        values.add(row.fromFirstOccurrenceOf(" ", false, false));
    return values;
}

/** The store's records, documents, view and the rows it offers the table, without a window. */
inline juce::String describeStore(const PresetStore& store)
{
    juce::StringArray rows;
    for (int row = 0; row < store.getRowCount(); ++row)
        rows.add(textOf(store.getItemForRow(row)));

    return "records:\n" + describe(store.getPresets()) + "\ndefault: " + textOf(store.getDefaultDocument()) +
           "\nmaster: " + textOf(store.getMasterDocument()) + "\nrows: " + rows.joinIntoString(", ") +
           "\nmaster view: " + (store.isShowingMaster() ? "yes" : "no") +
           "\ncurrent preset: " + juce::String(store.getCurrentPreset());
}

/** Everything above at once, with the rows as the table shows them, for "nothing changed". */
inline juce::String describeStore(PresetTable& store)
{
    return describeStore(store.getStore()) + "\nshown: " + shownRows(store).joinIntoString(", ");
}

/** A store on screen where the panel puts it, its table filled. */
class StoreOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.setBounds(PanelLayout::table);
        store.addToDesktop(0);
        store.setVisible(true);
        ASSERT_TRUE(runLoopUntil(
            [this] { return store.getNumRows() == 10 && !shownRows(store).joinIntoString(",").contains("<none>"); }));
    }

    void switchTo(int preset) { fixtures::switchTo(store, preset); }

    /** Picks a value in a cell's combo box, as a user does. */
    void pick(int columnId, int row, int value)
    {
        auto* editor = cellEditor(store, columnId, row);
        ASSERT_NE(editor, nullptr);
        editor->getComboBox().setSelectedId(value, juce::sendNotificationSync);
    }

    /** Waits for the table to show `values` (as valuesOf gives them); true when it does. */
    bool waitUntilShown(const juce::StringArray& values)
    {
        return runLoopUntil([&] { return shownValues(store) == values; });
    }

    /** Lets pending messages, such as a table refresh, through. */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    std::shared_ptr<RecordedMessages::Record> messages = std::make_shared<RecordedMessages::Record>();
    PresetTable store {std::make_unique<RecordedMessages>(messages)};
};
} // namespace storeprobe
