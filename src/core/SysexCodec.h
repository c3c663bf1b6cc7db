// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorProtocol.h"
#include "SysexMessages.h"
#include "auxClasses.h"

// The codec's half that reads and writes the presets' records; the messages themselves are in
// SysexMessages.h and the editor's answers in EditorProtocol.h, which need no framework.
namespace SysexCodec
{
/** One preset as a 26-byte PresetDump; values keep their low 7 bits, missing buttons send 0. */
Bytes encodePresetDump(const Preset& preset, int presetIndex);

/** Builds the module's dumps (for the simulated module and tests). */
Bytes encodeAllPresetsDump(const juce::Array<Preset>& presets, std::uint8_t b1 = 0x64, std::uint8_t b2 = 0x01,
                           std::uint8_t b3 = 0x0A);
Bytes encodeConfigDump(const juce::Array<Preset>& presets);

/** Writes values into the records, skipping any button the records do not have. */
void storeValues(const std::vector<ButtonValue>& values, juce::Array<Preset>& presets);
} // namespace SysexCodec

namespace EditorProtocol
{
/** Decodes a dump and writes its values into the records; its presetIndex() names the preset a
    PresetDump wrote. */
DumpUpdate storeDump(const std::uint8_t* data, std::size_t size, juce::Array<Preset>& presets);
} // namespace EditorProtocol
