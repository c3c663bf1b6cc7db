// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetDocument.h"
#include "PresetFile.h"

#include <string>
#include <vector>

// Preset files of the shapes that cost a reader most, up to the size limit: shared by the tests,
// the benchmarks and the fuzzers' seed corpus.
namespace presetshapes
{
/** A preset file as the editor saves it, with ten ITEMs per preset. */
inline std::string savedFile(const juce::Array<pentrix::core::Preset>& presets)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return pentrix::core::PresetDocument::createPresetFile(presets)->toString(format).toStdString();
}

/** `text` with spaces after its end until it is `size` bytes long. */
inline std::string paddedTo(std::string text, std::size_t size)
{
    if (text.size() < size)
        text.append(size - text.size(), ' ');
    return text;
}

/** A saved file whose "PRESET1" gets `extra` empty elements after its ten ITEMs. */
inline std::string withExtraElements(const juce::Array<pentrix::core::Preset>& presets, std::size_t extra)
{
    auto text = savedFile(presets);
    std::string padding;
    padding.reserve(4 * extra);
    for (std::size_t i = 0; i < extra; ++i)
        padding += "<a/>";
    text.insert(text.find("</PRESET1>"), padding);
    return text;
}

/** A saved file with a chain of nested elements under its root, the innermost at `depth`. */
inline std::string withDepth(const juce::Array<pentrix::core::Preset>& presets, int depth)
{
    auto text = savedFile(presets);
    std::string chain;
    for (int level = 2; level <= depth; ++level)
        chain += "<a>";
    for (int level = 2; level <= depth; ++level)
        chain += "</a>";
    text.insert(text.find("</PRESET_DATA>"), chain);
    return text;
}

/** As many empty sibling elements under one root as fit into `size` bytes. */
inline std::string manySiblings(std::size_t size)
{
    std::string text = "<PRESET_DATA>";
    const std::string end = "</PRESET_DATA>";
    while (text.size() + 4 + end.size() <= size)
        text += "<a/>";
    return paddedTo(text + end, size);
}

/** One element with as many distinct empty attributes as fit into `size` bytes. */
inline std::string manyAttributes(std::size_t size)
{
    std::string text = "<PRESET_DATA";
    for (int i = 0;; ++i)
    {
        const auto attribute = " a" + std::to_string(i) + "=\"\"";
        if (text.size() + attribute.size() + 2 > size)
            break;
        text += attribute;
    }
    return paddedTo(text + "/>", size);
}

/** Elements nested as deep as fit into `size` bytes. */
inline std::string deeplyNested(std::size_t size)
{
    const auto levels = size / 7;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < levels; ++i)
        text += "<a>";
    for (std::size_t i = 0; i < levels; ++i)
        text += "</a>";
    return paddedTo(text, size);
}

/** A complete preset file whose "PRESET1" is padded with empty elements to exactly `size` bytes. */
inline std::string paddedValidFile(const juce::Array<pentrix::core::Preset>& presets, std::size_t size)
{
    const auto plain = savedFile(presets);
    return paddedTo(withExtraElements(presets, (size - plain.size()) / 4), size);
}

struct Shape
{
    const char* name;
    std::string bytes;
};

/** The worst shapes at the size limit. */
inline std::vector<Shape> worstAtTheLimit(const juce::Array<pentrix::core::Preset>& presets)
{
    const auto size = static_cast<std::size_t>(pentrix::core::PresetFile::maxFileSize);
    return {{"many-siblings", manySiblings(size)},
            {"many-attributes", manyAttributes(size)},
            {"deeply-nested", deeplyNested(size)},
            {"padded-valid-file", paddedValidFile(presets, size)}};
}
} // namespace presetshapes
