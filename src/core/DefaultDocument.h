// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetDocument.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace pentrix::core
{
// The default configuration document compiled into the executable, zero-terminated.
extern const char* config_table_xml;

namespace DefaultDocument
{
/** Parses the embedded document afresh, for a caller that changes it; it is ours and always
    well-formed. */
std::unique_ptr<juce::XmlElement> parse();

/** The embedded document, parsed once for the whole process: start-up reads it from three places. */
const juce::XmlElement& document();

/** The presets and Button texts the embedded document holds, read once. */
const PresetDocument::FileContents& contents();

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
