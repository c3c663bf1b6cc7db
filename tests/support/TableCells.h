// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetTable.h"

// The table's column ids.
constexpr int buttonColumn = 1;
constexpr int chColumn = 2;
constexpr int ccColumn = 3;

/** The combo box cell of a Ch (column 2) or CC (column 3) column, when the table has made it. */
inline pentrix::app::PresetTable::ValueCellEditor* cellEditor(pentrix::app::PresetTable& store, int columnId, int row)
{
    return dynamic_cast<pentrix::app::PresetTable::ValueCellEditor*>(store.getTable().getCellComponent(columnId, row));
}

/** What a Ch or CC cell shows, "<none>" while it has no editor. */
inline juce::String cellText(pentrix::app::PresetTable& store, int columnId, int row)
{
    auto* editor = cellEditor(store, columnId, row);
    return editor != nullptr ? editor->getComboBox().getText() : juce::String("<none>");
}
