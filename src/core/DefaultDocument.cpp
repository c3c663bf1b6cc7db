// SPDX-License-Identifier: GPL-3.0-or-later
#include "DefaultDocument.h"

#include <PentrixBinaryData.h>

namespace pentrix::core
{
// Turns the embedded XML text into a tree and reads presets, texts and table columns from it.
// document() parses on its first call and keeps the tree; contents() and tableColumns() go through
// it, so neither parses again.
const char* config_table_xml = PentrixBinaryData::config_table_xml;

namespace DefaultDocument
{
std::unique_ptr<juce::XmlElement> parse()
{
    return juce::XmlDocument::parse(juce::String(config_table_xml));
}

const juce::XmlElement& document()
{
    static const auto parsed = parse();
    return *parsed;
}

const PresetDocument::FileContents& contents()
{
    static const auto read = PresetDocument::readContents(document());
    return read;
}

std::vector<TableColumn> tableColumns()
{
    std::vector<TableColumn> columns;
    // Without a COLUMNS element the list comes back empty.
    if (const auto* list = document().getChildByName("COLUMNS"))
        for (auto* column : list->getChildIterator())
            columns.push_back({column->getIntAttribute("columnId"), column->getStringAttribute("name"),
                               column->getIntAttribute("width")});
    return columns;
}
} // namespace DefaultDocument
} // namespace pentrix::core
