// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DefaultDocument.h"
#include "EditorProtocol.h"
#include "PresetDocument.h"
#include "PresetDumps.h"
#include "PresetStore.h"

#include <juce_core/juce_core.h>

namespace fixtures
{
/** Shows preset `preset` (1 to 9), as a preset button does, on a store or its table. */
template <typename Store> void switchTo(Store& store, int preset)
{
    store.showPreset(preset);
}

/** The records the embedded document gives: preset n sends on channel n, button k CC k. */
inline juce::Array<Preset> defaultPresets()
{
    return PresetDocument::readPresets(*DefaultDocument::parse());
}

/** Nine presets of ten buttons with values drawn from `random` within [low, high]. */
inline juce::Array<Preset> randomPresets(juce::Random& random, int low = 1, int high = 127)
{
    juce::Array<Preset> presets;
    for (int p = 0; p < SysexCodec::numPresets; ++p)
    {
        Preset preset;
        for (int k = 0; k < SysexCodec::numButtons; ++k)
            preset.buttons.add({k + 1, random.nextInt({low, high + 1}), random.nextInt({low, high + 1})});
        presets.add(preset);
    }
    return presets;
}

/** The records after applying the module's `dumps` to `presets` in order, as the store applies
    them; anything that is not a dump changes nothing. */
inline juce::Array<Preset> afterDumps(juce::Array<Preset> presets, const std::vector<SysexCodec::Bytes>& dumps)
{
    for (const auto& dump : dumps)
        switch (SysexCodec::recognise(dump))
        {
            case SysexCodec::Kind::configDump:
                PresetDumps::storeDump(dump.data(), dump.size(), presets);
                break;
            case SysexCodec::Kind::allPresetsDump:
                PresetDumps::storeDump(dump.data(), dump.size(), presets);
                break;
            case SysexCodec::Kind::presetDump:
                PresetDumps::storeDump(dump.data(), dump.size(), presets);
                break;
            case SysexCodec::Kind::probeReply:
            case SysexCodec::Kind::ignored:
                break;
        }
    return presets;
}

/** Bytes as "F0 64 01 ..." for readable failures and compact expectations. */
inline juce::String hex(const SysexCodec::Bytes& bytes)
{
    return juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size())).toUpperCase();
}
} // namespace fixtures
