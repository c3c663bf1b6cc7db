// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFile.h"

#include "PresetDocument.h"

#include <filesystem>
#include <pugixml.hpp>

namespace PresetFile
{
namespace
{
// Deeper documents are refused: the element tree is freed recursively.
constexpr int maxDepth = 32;

std::unique_ptr<juce::XmlElement> convert(const pugi::xml_node& root, juce::String& error)
{
    auto result = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(root.name()));
    struct Pending
    {
        pugi::xml_node source;
        juce::XmlElement* target;
        int depth;
    };
    std::vector<Pending> pending {{root, result.get(), 1}};

    while (!pending.empty())
    {
        const auto [source, target, depth] = pending.back();
        pending.pop_back();

        for (auto attribute : source.attributes())
            target->setAttribute(juce::String::fromUTF8(attribute.name()), juce::String::fromUTF8(attribute.value()));

        for (auto child : source.children())
        {
            if (child.type() != pugi::node_element)
                continue;

            if (depth >= maxDepth)
            {
                error = "The file is nested too deeply to be a preset file.";
                return nullptr;
            }

            pending.push_back({child, target->createNewChildElement(juce::String::fromUTF8(child.name())), depth + 1});
        }
    }

    return result;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse(const void* data, std::size_t size, juce::String& error)
{
    if (size == 0)
    {
        error = "The file is empty.";
        return nullptr;
    }

    if (!juce::CharPointer_UTF8::isValidString(static_cast<const char*>(data), static_cast<int>(size)))
    {
        error = "The file is not UTF-8 text.";
        return nullptr;
    }

    // The parser expands no custom entity and reads nothing beyond these bytes; a document type
    // declaration, which a preset file never has, is refused outright.
    pugi::xml_document document;
    const auto parsed =
        document.load_buffer(data, size, pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed)
    {
        error = "The file is not well-formed XML: " + juce::String(parsed.description()) + " at byte " +
                juce::String(static_cast<juce::int64>(parsed.offset)) + ".";
        return nullptr;
    }

    for (auto node : document.children())
    {
        if (node.type() == pugi::node_doctype)
        {
            error = "The file declares a document type, which a preset file never does.";
            return nullptr;
        }
    }

    auto root = convert(document.document_element(), error);
    if (root == nullptr)
        return nullptr;

    if (!PresetDocument::isComplete(*root))
    {
        error = "The file does not hold nine presets of ten buttons.";
        return nullptr;
    }

    return root;
}

std::unique_ptr<juce::XmlElement> read(const juce::File& file, juce::String& error)
{
    std::error_code ec;
    const std::filesystem::path path(file.getFullPathName().toStdString());

    if (!std::filesystem::is_regular_file(path, ec))
    {
        error = "\"" + file.getFullPathName() + "\" is not a readable file.";
        return nullptr;
    }

    if (std::filesystem::file_size(path, ec) > static_cast<std::uintmax_t>(maxFileSize) || ec)
    {
        error = "The file is larger than a preset file can be (1 MB).";
        return nullptr;
    }

    juce::FileInputStream stream(file);
    if (!stream.openedOk())
    {
        error = "\"" + file.getFullPathName() + "\" cannot be read: " + stream.getStatus().getErrorMessage();
        return nullptr;
    }

    // The file may have grown since it was measured: read one byte more than allowed to tell.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, maxFileSize + 1);
    if (static_cast<juce::int64>(bytes.getSize()) > maxFileSize)
    {
        error = "The file is larger than a preset file can be (1 MB).";
        return nullptr;
    }

    return parse(bytes.getData(), bytes.getSize(), error);
}

juce::Result write(const juce::XmlElement& document, const juce::File& file)
{
    if (file.isDirectory())
        return juce::Result::fail("\"" + file.getFullPathName() + "\" is a folder.");

    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail("The folder \"" + folder.getFullPathName() + "\" does not exist.");

    if (!folder.hasWriteAccess() || (file.exists() && !file.hasWriteAccess()))
        return juce::Result::fail("There is no permission to write \"" + file.getFullPathName() + "\".");

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    if (!document.writeTo(file, format))
        return juce::Result::fail("Writing \"" + file.getFullPathName() + "\" failed (is the disk full?).");

    return juce::Result::ok();
}
} // namespace PresetFile
