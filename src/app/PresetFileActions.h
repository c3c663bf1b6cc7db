// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"
#include "UserMessages.h"

namespace pentrix::app
{
/** The store saved to and loaded from preset files, XML or SysEx (".syx"). A failure warns the
    user with the reason; the store is left as it was. */
class PresetFileActions
{
public:
    PresetFileActions(core::PresetStore& storeToUse, UserMessages& messagesToUse)
        : store(storeToUse), messages(messagesToUse)
    {
    }

    juce::Result save(const juce::File& file) { return save(file, store.getPresets()); }
    /** Writes these presets, and marks as saved only them; a failure is told in a box too. */
    juce::Result save(const juce::File& file, const juce::Array<core::Preset>& presets);
    juce::Result load(const juce::File& file);

private:
    core::PresetStore& store;
    UserMessages& messages;
};
} // namespace pentrix::app
