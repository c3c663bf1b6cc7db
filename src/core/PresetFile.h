// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Presets.h"

#include <juce_core/juce_core.h>

// Preset files as users keep them. A file can come from anywhere, so reading never lets it
// expand entities, open other files, or grow without bound. Every call says how it went as a
// juce::Result whose error is the reason a user reads; what it reads goes to its last argument,
// which is left alone on failure.
namespace pentrix::core::PresetFile
{
constexpr juce::int64 maxFileSize = 1024 * 1024;

// A preset file has about a hundred elements, three attributes on most of them and a depth of
// three; anything far beyond is refused before a framework tree is built from it.
constexpr int maxElements = 10000;
constexpr int maxAttributes = 30000;
constexpr int maxAttributesPerElement = 32;
constexpr int maxDepth = 32;

/** How large and how deep a document may be before it is refused, unread. */
struct Limits
{
    juce::int64 size;
    int elements, attributes, attributesPerElement, depth;
    /** The reason given for a document larger than `size`. */
    const char* tooLarge;
};

constexpr Limits presetFileLimits {maxFileSize,   maxElements,
                                   maxAttributes, maxAttributesPerElement,
                                   maxDepth,      "The file is larger than a preset file can be (1 MB)."};

/** Any well-formed UTF-8 XML document within the limits, with no document type, as framework
    elements; every file the editor reads goes through here. */
juce::Result parseDocument(const void* data, std::size_t size, const Limits& limits,
                           std::unique_ptr<juce::XmlElement>& document);

/** Reads and checks a preset file: at most 1 MB from a regular file, well-formed UTF-8 XML within
    the limits above, with "PRESET1".."PRESET9" of at least ten children each. */
juce::Result read(const juce::File& file, std::unique_ptr<juce::XmlElement>& document);

/** The same checks on bytes already in memory. */
juce::Result parse(const void* data, std::size_t size, std::unique_ptr<juce::XmlElement>& document);

/** Why a file the user named cannot be read, found without opening it: anything but a regular
    file (a link is followed) is refused, since a named pipe or a device blocks a reader or never
    ends, and a folder holds no bytes. */
juce::Result checkIsRegularFile(const juce::File& file);

/** At most `count` bytes from the start of a regular file, with the refusals of
    checkIsRegularFile; opening never waits, whatever the file has become since it was checked. */
juce::Result readStart(const juce::File& file, std::size_t count, juce::MemoryBlock& bytes);

/** A file's bytes, at most `limit`: refuses anything but a regular file, and a file larger than
    the limit with `tooLarge` as the reason. */
juce::Result readBytes(const juce::File& file, juce::int64 limit, const juce::String& tooLarge,
                       juce::MemoryBlock& bytes);

/** Why a file cannot be written where it is named (a folder, a named pipe or a device, no folder,
    no permission), or ok. */
juce::Result checkTarget(const juce::File& file);

/** Text on the clipboard is read only up to this size: one preset is about 600 bytes. */
constexpr std::size_t maxPresetTextSize = 16 * 1024;

/** One preset as a preset file holds it: a "PRESETn" element with its ten ITEMs. */
juce::String presetText(const Preset& preset, int presetNumber);

/** The preset of such a text, read as a file is (the ITEMs by position, the same limits), or
    a failure when it is anything else or holds a channel outside 1–16 or a CC outside 1–127. */
juce::Result parsePreset(const juce::String& text, Preset& preset);

/** Writes a document as preset files are written ("UTF-8", lines wrapped at 60). Refuses a folder
    as target; an existing file is replaced only once the new one is completely written. */
juce::Result write(const juce::XmlElement& document, const juce::File& file);
} // namespace pentrix::core::PresetFile
