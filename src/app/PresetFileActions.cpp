// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFileActions.h"

namespace pentrix::app
{
// Passes saves and loads to the store and warns the user when one fails. The store's result is
// returned either way, so a caller can still stop on failure without warning again.
juce::Result PresetFileActions::save(const juce::File& file, const juce::Array<core::Preset>& presets)
{
    const auto result = store.save(file, presets);
    if (result.failed())
        messages.warn("error saving file!", result.getErrorMessage());
    return result;
}

juce::Result PresetFileActions::load(const juce::File& file)
{
    const auto result = store.load(file);
    if (result.failed())
        messages.warn("error loading file!", result.getErrorMessage());
    return result;
}
} // namespace pentrix::app
