// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetDumps.h"

#include <optional>

// Presets as a run of complete SysEx messages, the form MIDI librarians and amidi keep.
namespace pentrix::core::SysexFile
{
/** A preset file in this form is a few hundred bytes; anything far larger is not one. */
constexpr juce::int64 maxFileSize = 64 * 1024;

/** What a file says it is: SysEx when its first byte starts a SysEx message. Only a regular
    file is opened to tell. */
bool holdsSysex(const juce::File& file);
/** Saves to a name ending in ".syx" are written in this form. */
bool isSysexName(const juce::File& file);

/** The nine PresetDumps that "upload all presets" sends, one after the other. */
protocol::SysexCodec::Bytes encode(const juce::Array<Preset>& presets);

/** The dumps of a file, in its order, each as the MIDI input decodes it, passing over realtime
    bytes (F8 to FF) wherever they stand; nothing and a reason when any message is broken, holds
    another byte of 80 or above, or is not one the editor knows, when none is a dump, or when the
    file is larger than the limit. */
std::optional<std::vector<protocol::EditorProtocol::DumpUpdate>> parse(const std::uint8_t* data, std::size_t size,
                                                                       juce::String& error);
std::optional<std::vector<protocol::EditorProtocol::DumpUpdate>> read(const juce::File& file, juce::String& error);

/** Writes encode(presets); an existing file is replaced only once the new one is complete.
    Refuses presets with a value a dump cannot carry as it is, naming the preset, button and value. */
juce::Result write(const juce::Array<Preset>& presets, const juce::File& file);
} // namespace pentrix::core::SysexFile
