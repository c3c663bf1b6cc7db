// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// Preset files as users keep them. A file can come from anywhere, so reading never lets it
// expand entities, open other files, or grow without bound.
namespace PresetFile
{
constexpr juce::int64 maxFileSize = 1024 * 1024;

// A preset file has about a hundred elements, three attributes on most of them and a depth of
// three; anything far beyond is refused before a framework tree is built from it.
constexpr int maxElements = 10000;
constexpr int maxAttributes = 30000;
constexpr int maxAttributesPerElement = 32;
constexpr int maxDepth = 32;

/** Reads and checks a preset file: at most 1 MB from a regular file, well-formed UTF-8 XML within
    the limits above, with "PRESET1".."PRESET9" of at least ten children each. On failure returns
    nullptr and a reason. */
std::unique_ptr<juce::XmlElement> read(const juce::File& file, juce::String& error);

/** The same checks on bytes already in memory. */
std::unique_ptr<juce::XmlElement> parse(const void* data, std::size_t size, juce::String& error);

/** Writes a document as preset files are written ("UTF-8", lines wrapped at 60). Refuses a folder
    as target; an existing file is replaced only once the new one is completely written. */
juce::Result write(const juce::XmlElement& document, const juce::File& file);
} // namespace PresetFile
