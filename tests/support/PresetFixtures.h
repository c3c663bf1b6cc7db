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
inline juce::Array<pentrix::core::Preset> defaultPresets()
{
    return pentrix::core::PresetDocument::readPresets(*pentrix::core::DefaultDocument::parse());
}

/** Nine presets of ten buttons with values drawn from `random` within [low, high]. */
inline juce::Array<pentrix::core::Preset> randomPresets(juce::Random& random, int low = 1, int high = 127)
{
    juce::Array<pentrix::core::Preset> presets;
    for (int p = 0; p < pentrix::protocol::SysexCodec::numPresets; ++p)
    {
        pentrix::core::Preset preset;
        for (int k = 0; k < pentrix::protocol::SysexCodec::numButtons; ++k)
            preset.buttons.add({k + 1, random.nextInt({low, high + 1}), random.nextInt({low, high + 1})});
        presets.add(preset);
    }
    return presets;
}

/** The records after applying the module's `dumps` to `presets` in order, as the store applies
    them; anything that is not a dump changes nothing. */
inline juce::Array<pentrix::core::Preset> afterDumps(juce::Array<pentrix::core::Preset> presets,
                                                     const std::vector<pentrix::protocol::SysexCodec::Bytes>& dumps)
{
    for (const auto& dump : dumps)
        pentrix::core::PresetDumps::storeDump(dump.data(), dump.size(), presets);
    return presets;
}

/** Bytes as "F0 64 01 ..." for readable failures and compact expectations. */
inline juce::String hex(const pentrix::protocol::SysexCodec::Bytes& bytes)
{
    return juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size())).toUpperCase();
}
} // namespace fixtures
