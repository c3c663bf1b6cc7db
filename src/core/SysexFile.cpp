// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysexFile.h"

#include "PresetDocument.h"
#include "PresetFile.h"

namespace SysexFile
{
namespace
{
constexpr std::uint8_t sysexStart = 0xf0, sysexEnd = 0xf7;
const char* const tooLarge = "The file is larger than a SysEx preset file can be (64 KiB).";

juce::String at(std::size_t offset)
{
    return "byte " + juce::String(static_cast<juce::int64>(offset));
}

juce::String hexByte(std::uint8_t byte)
{
    return juce::String::toHexString(static_cast<int>(byte)).paddedLeft('0', 2).toUpperCase();
}
} // namespace

bool holdsSysex(const juce::File& file)
{
    juce::FileInputStream stream(file);
    return stream.openedOk() && stream.readByte() == static_cast<char>(sysexStart);
}

bool isSysexName(const juce::File& file)
{
    return file.hasFileExtension("syx");
}

SysexCodec::Bytes encode(const juce::Array<Preset>& presets)
{
    SysexCodec::Bytes bytes;
    for (int index = 0; index < PresetDocument::numPresets; ++index)
    {
        const auto dump =
            SysexCodec::encodePresetDump(index < presets.size() ? presets.getReference(index) : Preset(), index);
        bytes.insert(bytes.end(), dump.begin(), dump.end());
    }
    return bytes;
}

std::optional<std::vector<EditorProtocol::DumpUpdate>> parse(const std::uint8_t* data, std::size_t size,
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

    std::vector<EditorProtocol::DumpUpdate> updates;
    for (std::size_t start = 0; start < size;)
    {
        if (data[start] != sysexStart)
        {
            error = "The file has " + hexByte(data[start]) + " at " + at(start) +
                    " where a SysEx message (F0) should start.";
            return std::nullopt;
        }

        auto end = start + 1;
        while (end < size && data[end] < 0x80)
            ++end;
        if (end == size)
        {
            error = "The message at " + at(start) + " is broken: the file ends before its F7.";
            return std::nullopt;
        }
        if (data[end] != sysexEnd)
        {
            error = "The message at " + at(start) + " has a data byte of 80 or above (" + hexByte(data[end]) + " at " +
                    at(end) + ").";
            return std::nullopt;
        }

        const auto* message = data + start;
        const auto length = end + 1 - start;
        // Read as the MIDI input reads it; the replies have no one to go to.
        const auto kind = EditorProtocol::respond(message, length).kind;
        auto update = EditorProtocol::decodeDump(message, kind);
        if (!update.values.empty())
            updates.push_back(std::move(update));
        // The handshake's messages and the editor's own requests are known and change nothing; a
        // dump that names no button of the nine presets is as unknown as anything else.
        else if (kind != SysexCodec::Kind::probeReply &&
                 (kind != SysexCodec::Kind::ignored ||
                  SysexCodec::typeOf(message, length) == SysexCodec::MessageType::unknown))
        {
            error = "The message at " + at(start) + " (" + juce::String(static_cast<juce::int64>(length)) +
                    " bytes) is not one the editor recognises.";
            return std::nullopt;
        }
        start = end + 1;
    }

    if (updates.empty())
    {
        error = "The file holds no preset message.";
        return std::nullopt;
    }
    return updates;
}

std::optional<std::vector<EditorProtocol::DumpUpdate>> read(const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (const auto result = PresetFile::readBytes(file, maxFileSize, tooLarge, bytes); result.failed())
    {
        error = result.getErrorMessage();
        return std::nullopt;
    }
    return parse(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize(), error);
}

juce::Result write(const juce::Array<Preset>& presets, const juce::File& file)
{
    if (const auto checked = PresetFile::checkTarget(file); checked.failed())
        return checked;

    const auto bytes = encode(presets);
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (!stream.openedOk() || !stream.write(bytes.data(), bytes.size()))
            return juce::Result::fail("Writing \"" + file.getFullPathName() + "\" failed (is the disk full?).");
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail("Writing \"" + file.getFullPathName() + "\" failed (is the disk full?).");
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("Writing \"" + file.getFullPathName() + "\" failed (is the disk full?).");
    return juce::Result::ok();
}
} // namespace SysexFile
