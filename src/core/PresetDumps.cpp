// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetDumps.h"

namespace pentrix::core::PresetDumps
{
using protocol::SysexCodec::Bytes;
using protocol::SysexCodec::numButtons;
using protocol::SysexCodec::numPresets;

namespace
{
// The pointer leads into the arrays' own storage, so the caller writes straight into the record;
// it holds until the presets or the buttons are resized. Either index out of range gives null.
ButtonMapping* buttonAt(juce::Array<Preset>& presets, int presetIndex, int buttonIndex)
{
    if (!juce::isPositiveAndBelow(presetIndex, presets.size()))
        return nullptr;

    auto& buttons = presets.getReference(presetIndex).buttons;
    return juce::isPositiveAndBelow(buttonIndex, buttons.size()) ? &buttons.getReference(buttonIndex) : nullptr;
}
} // namespace

Bytes encodePresetDump(const Preset& preset, int presetIndex)
{
    // Zeroed first, so a preset of seven buttons sends 0 for buttons 8 to 10; buttons past the
    // tenth are left out.
    protocol::SysexCodec::ButtonPairs pairs {};
    for (int k = 0; k < numButtons && k < preset.buttons.size(); ++k)
        pairs[static_cast<std::size_t>(k)] = {preset.buttons.getReference(k).ch, preset.buttons.getReference(k).cc};

    return protocol::SysexCodec::encodePresetDump(presetIndex, pairs);
}

Bytes encodeAllPresetsDump(const juce::Array<Preset>& presets, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    Bytes payload {b1, b2, b3};

    for (int p = 0; p < numPresets; ++p)
    {
        // The pairs of one preset are those of its PresetDump, after the four header bytes.
        const auto dump = encodePresetDump(p < presets.size() ? presets.getReference(p) : Preset {}, p);
        // Offset 5 passes the start byte and the four header bytes, and the -1 drops the end byte:
        // 20 of the 26 bytes remain, two per button.
        payload.insert(payload.end(), dump.begin() + 5, dump.end() - 1);
    }

    return protocol::SysexCodec::frame(payload.data(), payload.size());
}

Bytes encodeConfigDump(const juce::Array<Preset>& presets)
{
    Bytes payload;

    for (int p = 0; p < numPresets; ++p)
    {
        // Going through a PresetDump gives the values the same seven-bit cut here as there.
        const auto dump = encodePresetDump(p < presets.size() ? presets.getReference(p) : Preset {}, p);

        for (int k = 0; k < numButtons; ++k)
        {
            // The button number is written, the preset number is not: a preset is told by its
            // place among the nine runs of ten.
            payload.push_back(static_cast<std::uint8_t>(k + 1));
            // For k = 3 the pair lies at bytes 11 and 12.
            payload.push_back(dump[5 + 2 * static_cast<std::size_t>(k)]);
            payload.push_back(dump[6 + 2 * static_cast<std::size_t>(k)]);
        }
    }

    return protocol::SysexCodec::frame(payload.data(), payload.size());
}

void storeValues(const std::vector<protocol::SysexCodec::ButtonValue>& values, juce::Array<Preset>& presets)
{
    for (const auto& value : values)
    {
        if (auto* button = buttonAt(presets, value.presetIndex, value.buttonIndex))
        {
            // The button's own number stays as it is.
            button->ch = value.ch;
            button->cc = value.cc;
        }
    }
}
protocol::EditorProtocol::DumpUpdate storeDump(const std::uint8_t* data, std::size_t size, juce::Array<Preset>& presets)
{
    auto update = protocol::EditorProtocol::decodeDump(data, size);
    // An update without values leaves the records untouched.
    storeValues(update.values, presets);
    return update;
}
} // namespace pentrix::core::PresetDumps
