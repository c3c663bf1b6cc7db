// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysexFile.h"

#include "DurableFiles.h"
#include "PresetDocument.h"
#include "PresetFile.h"

namespace pentrix::core::SysexFile
{
namespace
{
constexpr std::uint8_t sysexStart = 0xf0, sysexEnd = 0xf7;
// The limit itself is `maxFileSize`; this text only spells it out, so a new limit needs both
// changed. `read` and `parse` report it alike.
const char* const tooLarge = "The file is larger than a SysEx preset file can be (64 KiB).";

// Offsets count from 0, so the file's first byte is "byte 0".
juce::String at(std::size_t offset)
{
    return "byte " + juce::String(static_cast<juce::int64>(offset));
}

// F8 to FF. The end byte F7 lies just below, so skipping realtime bytes never swallows the end of
// a message.
bool isRealtime(std::uint8_t byte)
{
    return byte >= 0xf8;
}

// Padded to two digits, so 5 reads "05".
juce::String hexByte(std::uint8_t byte)
{
    return juce::String::toHexString(static_cast<int>(byte)).paddedLeft('0', 2).toUpperCase();
}
} // namespace

// Looks at the content, not the name. The size check comes before `first[0]` because an empty file
// has no byte to look at; a file that cannot be read gives false too.
bool holdsSysex(const juce::File& file)
{
    juce::MemoryBlock first;
    return PresetFile::readStart(file, 1, first).wasOk() && first.getSize() == 1 &&
           static_cast<std::uint8_t>(first[0]) == sysexStart;
}

// JUCE ignores case here, so ".SYX" counts as well.
bool isSysexName(const juce::File& file)
{
    return file.hasFileExtension("syx");
}

protocol::SysexCodec::Bytes encode(const juce::Array<Preset>& presets)
{
    protocol::SysexCodec::Bytes bytes;
    // Runs over the fixed number of presets, not the array's size: a shorter array is filled up
    // with presets without buttons, and presets beyond the count are left out.
    for (int index = 0; index < protocol::SysexCodec::numPresets; ++index)
    {
        const auto dump =
            PresetDumps::encodePresetDump(index < presets.size() ? presets.getReference(index) : Preset(), index);
        bytes.insert(bytes.end(), dump.begin(), dump.end());
    }
    return bytes;
}

// All or nothing: the first fault sets `error` and drops the updates gathered so far. On success
// the updates stand in file order and `error` is left as it was.
std::optional<std::vector<protocol::EditorProtocol::DumpUpdate>> parse(const std::uint8_t* data, std::size_t size,
                                                                       juce::String& error)
{
    if (size == 0)
    {
        error = "The file is empty.";
        return std::nullopt;
    }
    if (size > static_cast<std::size_t>(maxFileSize))
    {
        error = tooLarge;
        return std::nullopt;
    }

    std::vector<protocol::EditorProtocol::DumpUpdate> updates;
    protocol::SysexCodec::Bytes message;
    // The header does not advance `start`; each pass must, by one over a realtime byte or past the
    // F7 of a whole message.
    for (std::size_t start = 0; start < size;)
    {
        // MIDI lets realtime bytes (a clock, for one) stand anywhere, inside a SysEx message too;
        // a recording may hold them and they belong to no message.
        if (isRealtime(data[start]))
        {
            ++start;
            continue;
        }
        if (data[start] != sysexStart)
        {
            error = "The file has " + hexByte(data[start]) + " at " + at(start) +
                    " where a SysEx message (F0) should start.";
            return std::nullopt;
        }

        // The message is copied without its realtime bytes, while `start` and `end` stay file
        // offsets for the error texts. F0 00 F8 F7 gives the three bytes F0 00 F7 with `end` at 3,
        // and the next pass starts at 4.
        message.assign(1, sysexStart);
        auto end = start + 1;
        for (; end < size && (data[end] < 0x80 || isRealtime(data[end])); ++end)
            if (!isRealtime(data[end]))
                message.push_back(data[end]);
        // Must come before the checks below, which read `data[end]`.
        if (end == size)
        {
            error = "The message at " + at(start) + " is broken: the file ends before its F7.";
            return std::nullopt;
        }
        // A second F0 before any F7 ends up here too.
        if (data[end] != sysexEnd)
        {
            error = "The message at " + at(start) + " has a data byte of 80 or above (" + hexByte(data[end]) + " at " +
                    at(end) + ").";
            return std::nullopt;
        }

        message.push_back(sysexEnd);
        const auto length = message.size();
        // Read as the MIDI input reads it; the replies have no one to go to.
        const auto kind = protocol::EditorProtocol::respond(message.data(), length).kind;
        auto update = protocol::EditorProtocol::decodeDump(message.data(), kind);
        if (!update.values.empty())
            updates.push_back(std::move(update));
        // The handshake's messages and the editor's own requests are known and change nothing; a
        // dump that names no button of the nine presets is as unknown as anything else.
        else if (const auto* form = protocol::SysexCodec::formOf(protocol::SysexCodec::typeOf(message.data(), length));
                 form == nullptr || form->carries != protocol::SysexCodec::Carries::nothing)
        {
            error = "The message at " + at(start) + " (" + juce::String(static_cast<juce::int64>(length)) +
                    " bytes) is not one the editor recognises.";
            return std::nullopt;
        }
        start = end + 1;
    }

    // Reached by a file of realtime bytes or handshake messages alone.
    if (updates.empty())
    {
        error = "The file holds no preset message.";
        return std::nullopt;
    }
    return updates;
}

std::optional<std::vector<protocol::EditorProtocol::DumpUpdate>> read(const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (const auto result = PresetFile::readBytes(file, maxFileSize, tooLarge, bytes); result.failed())
    {
        error = result.getErrorMessage();
        return std::nullopt;
    }
    return parse(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize(), error);
}

// Both checks come before `DurableFiles::replace`, so a refusal never gets as far as replacing the
// file.
juce::Result write(const juce::Array<Preset>& presets, const juce::File& file)
{
    // A dump keeps seven bits of each value: 200 would be written, and read back, as 72.
    if (const auto outside = PresetDocument::findValueOutsideRange(presets); outside.isNotEmpty())
        return juce::Result::fail(outside);
    if (const auto checked = PresetFile::checkTarget(file); checked.failed())
        return checked;

    const auto bytes = encode(presets);
    return DurableFiles::replace(file, juce::MemoryBlock(bytes.data(), bytes.size()));
}
} // namespace pentrix::core::SysexFile
