// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorProtocol.h"
#include "Presets.h"
#include "SysexMessages.h"

// The presets' records to and from the module's dumps. The messages themselves, with no framework,
// are SysexCodec's (SysexMessages.h) and the editor's answers EditorProtocol's.
namespace pentrix::core::PresetDumps
{
/** One preset as a 26-byte PresetDump; values keep their low 7 bits, missing buttons send 0. */
protocol::SysexCodec::Bytes encodePresetDump(const Preset& preset, int presetIndex);

/** Builds the module's dumps (for the simulated module and tests). */
protocol::SysexCodec::Bytes encodeAllPresetsDump(const juce::Array<Preset>& presets, std::uint8_t b1 = 0x64,
                                                 std::uint8_t b2 = 0x01, std::uint8_t b3 = 0x0A);
protocol::SysexCodec::Bytes encodeConfigDump(const juce::Array<Preset>& presets);

/** Writes values into the records, skipping any button the records do not have. */
void storeValues(const std::vector<protocol::SysexCodec::ButtonValue>& values, juce::Array<Preset>& presets);

/** Decodes a dump and writes its values into the records; its presetIndex() names the preset a
    PresetDump wrote. */
protocol::EditorProtocol::DumpUpdate storeDump(const std::uint8_t* data, std::size_t size,
                                               juce::Array<Preset>& presets);
} // namespace pentrix::core::PresetDumps
