// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"
#include "UserMessages.h"

#include <functional>

/** The store saved to and loaded from preset files, XML or SysEx (".syx"). A failure warns the
    user with the reason and leaves the store as it was. */
class PresetFileActions
{
public:
    /** `saved` runs after a save, `loaded` after a load replaced the presets. */
    PresetFileActions(PresetStore& storeToUse, UserMessages& messagesToUse, std::function<void()> saved,
                      std::function<void()> loaded);

    void save(const juce::File& file) { save(file, store.getPresets()); }
    /** Writes these presets, and marks as saved only them. */
    void save(const juce::File& file, const juce::Array<Preset>& presets);
    void load(const juce::File& file);

private:
    PresetStore& store;
    UserMessages& messages;
    std::function<void()> afterSave, afterLoad;
};
