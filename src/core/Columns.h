// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Presets.h"

#include <array>

namespace pentrix::core
{
/** The table's columns, by the id its header gives them. */
enum class Column
{
    button = 1,
    channel = 2,
    cc = 3
};

/** A column of the table and the attribute of a preset file's ITEM that holds it: what the table,
    its cells and cursor, the files and the texts that name a value take from one place. */
struct ColumnInfo
{
    Column id;
    /** The attribute in a preset file, as the header shows it: "Button", "Ch", "CC". */
    const char* attribute;
    /** How a text names its value: "button number", "channel", "CC". */
    const char* valueName;
    /** How a cell's title names it: "Channel", "CC". */
    const char* spokenName;
    /** Its largest value, from 1; 0 for the Button column, which shows texts. */
    int maxValue;
    int ButtonMapping::*field;

    int columnId() const { return static_cast<int>(id); }
};

inline const std::array<ColumnInfo, 3> columns {{
    {Column::button, "Button", "button number", "Button", 0, &ButtonMapping::buttonNumber},
    {Column::channel, "Ch", "channel", "Channel", 16, &ButtonMapping::ch},
    {Column::cc, "CC", "CC", "CC", 127, &ButtonMapping::cc},
}};

/** The columns a cell edits, left to right. */
inline constexpr std::array<Column, 2> valueColumns {Column::channel, Column::cc};

inline const ColumnInfo& columnInfo(Column id)
{
    return columns[static_cast<std::size_t>(id) - 1];
}

/** The column of a header id; ids outside the table are the nearest column. */
inline Column columnOf(int columnId)
{
    return static_cast<Column>(columnId < 1 ? 1 : columnId > 3 ? 3 : columnId);
}
} // namespace pentrix::core
