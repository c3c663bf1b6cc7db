// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFileActions.h"

namespace pentrix::app
{
void PresetFileActions::save(const juce::File& file, const juce::Array<core::Preset>& presets)
{
    if (const auto result = store.save(file, presets); result.failed())
        messages.warn("error saving file!", result.getErrorMessage());
}

void PresetFileActions::load(const juce::File& file)
{
    if (const auto result = store.load(file); result.failed())
        messages.warn("error loading file!", result.getErrorMessage());
}
} // namespace pentrix::app
