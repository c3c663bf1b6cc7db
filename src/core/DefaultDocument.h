// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace pentrix::core
{
// The default configuration document compiled into the executable, zero-terminated.
extern const char* config_table_xml;

namespace DefaultDocument
{
/** Parses the embedded document; it is ours and always well-formed. */
std::unique_ptr<juce::XmlElement> parse();

/** A column of the presets' table as the embedded document names it. */
struct TableColumn
{
    int id = 0;
    juce::String name;
    int width = 0;
};

/** The embedded document's columns, in order. */
std::vector<TableColumn> tableColumns();
} // namespace DefaultDocument
} // namespace pentrix::core
