// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as one message from the module's input port: recognised and decoded as the MIDI
// callback does, written into the nine records and the master document as the store does.

#include "DefaultDocument.h"
#include "EditorProtocol.h"
#include "FuzzCheck.h"
#include "PresetDocument.h"
#include "PresetDumps.h"

#include <cstdint>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
using SysexCodec::numButtons;
using SysexCodec::numPresets;

struct Start
{
    std::unique_ptr<juce::XmlElement> document = DefaultDocument::parse();
    juce::Array<Preset> presets = PresetDocument::readPresets(*document);
};

const Start& start()
{
    static const Start defaults;
    return defaults;
}

// The encoders send only the low seven bits of what the decoders stored.
bool matchesOnTheWire(const SysexCodec::Bytes& encoded, const std::uint8_t* data, std::size_t from, std::size_t to)
{
    for (auto i = from; i < to; ++i)
        if (encoded[i] != (data[i] & 0x7f))
            return false;
    return true;
}

void checkUntouched(const juce::Array<Preset>& presets, int presetIndex)
{
    const auto& before = start().presets.getReference(presetIndex);
    const auto& after = presets.getReference(presetIndex);
    FUZZ_CHECK(after.buttons == before.buttons);
}

// Within the group of ten triplets of a preset, the last one that names a button wins.
void checkConfigDump(const std::uint8_t* data, const juce::Array<Preset>& presets)
{
    for (int p = 0; p < numPresets; ++p)
    {
        for (int k = 0; k < numButtons; ++k)
        {
            auto expected = start().presets.getReference(p).buttons.getReference(k);

            for (int j = p * numButtons; j < (p + 1) * numButtons; ++j)
            {
                if (data[1 + 3 * j] == k + 1)
                {
                    expected.ch = data[2 + 3 * j];
                    expected.cc = data[3 + 3 * j];
                }
            }

            FUZZ_CHECK(presets.getReference(p).buttons.getReference(k) == expected);
        }
    }
}

void checkAllPresetsDump(const std::uint8_t* data, std::size_t size, const juce::Array<Preset>& presets)
{
    const auto encoded = PresetDumps::encodeAllPresetsDump(presets, data[1], data[2], data[3]);
    FUZZ_CHECK(encoded.size() == size);
    FUZZ_CHECK(matchesOnTheWire(encoded, data, 4, size - 1));
}

void checkPresetDump(const std::uint8_t* data, std::size_t size, int presetIndex, const juce::Array<Preset>& presets)
{
    FUZZ_CHECK(presetIndex == (data[4] < numPresets ? data[4] : -1));

    for (int p = 0; p < numPresets; ++p)
        if (p != presetIndex)
            checkUntouched(presets, p);

    if (presetIndex >= 0)
    {
        const auto encoded = PresetDumps::encodePresetDump(presets.getReference(presetIndex), presetIndex);
        FUZZ_CHECK(encoded.size() == size);
        FUZZ_CHECK(matchesOnTheWire(encoded, data, 1, size - 1));
    }
}

constexpr int allPresets = -1;

// The master document rewritten from the records as the store does after a dump (only the named
// preset's element after a single preset) must then say what the records say.
void checkMasterDocument(const juce::Array<Preset>& presets, int presetIndex)
{
    juce::XmlElement document(*start().document);

    if (presetIndex == allPresets)
        PresetDocument::writePresets(document, presets);
    else
        PresetDocument::writePreset(*PresetDocument::findPreset(&document, presetIndex + 1),
                                    presets.getReference(presetIndex));

    const auto reread = PresetDocument::readPresets(document);
    for (int p = 0; p < numPresets; ++p)
        FUZZ_CHECK(reread.getReference(p).buttons == presets.getReference(p).buttons);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto presets = start().presets;
    const auto kind = EditorProtocol::respond(data, size).kind;
    const auto update = EditorProtocol::decodeDump(data, kind);
    PresetDumps::storeValues(update.values, presets);

    switch (kind)
    {
        case SysexCodec::Kind::configDump:
            checkConfigDump(data, presets);
            checkMasterDocument(presets, allPresets);
            break;

        case SysexCodec::Kind::allPresetsDump:
            checkAllPresetsDump(data, size, presets);
            checkMasterDocument(presets, allPresets);
            break;

        case SysexCodec::Kind::presetDump:
        {
            const int presetIndex = update.presetIndex();
            checkPresetDump(data, size, presetIndex, presets);
            if (presetIndex >= 0)
                checkMasterDocument(presets, presetIndex);
            break;
        }

        default:
            // Lengths that the rule claims whatever their bytes are never dropped.
            FUZZ_CHECK(size != 272 && size != 185);
            for (int p = 0; p < numPresets; ++p)
                checkUntouched(presets, p);
            break;
    }

    return 0;
}
