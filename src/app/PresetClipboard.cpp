// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetClipboard.h"

#include "CommandRegistry.h"
#include "PresetFile.h"

namespace pentrix::app
{
namespace
{
// Carries presets through the system clipboard as text and tells the outcome in the panel's
// notice. keyPressed() picks copy() or paste() by the registry's keys, and both work on the
// store's current preset. Successes show for this many milliseconds; a refused paste stays until
// the user acts.
constexpr int noticeMillis = 10000;
}

bool PresetClipboard::keyPressed(const juce::KeyPress& key)
{
    // An open list takes its own keys.
    if (juce::Component::getNumCurrentlyModalComponents() != 0)
        return false;

    if (CommandRegistry::isKeyOf(CommandId::copyPreset, key))
        copy();
    else if (CommandRegistry::isKeyOf(CommandId::pastePreset, key))
        paste();
    else
        return false;
    return true;
}

void PresetClipboard::copy()
{
    const int number = store.getCurrentPreset();
    const auto& presets = store.getPresets();
    // Preset numbers start at 1 and the array at 0: number 1 reads index 0, and number 0 gives -1,
    // which is refused.
    if (!juce::isPositiveAndBelow(number - 1, presets.size()))
        return;
    juce::SystemClipboard::copyTextToClipboard(core::PresetFile::presetText(presets.getReference(number - 1), number));
    notice.show("Preset " + juce::String(number) + " copied.", noticeMillis);
}

void PresetClipboard::paste()
{
    core::Preset preset;
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    if (const auto parsed = core::PresetFile::parsePreset(text, preset); parsed.wasOk())
    {
        // Reached only once the whole text has parsed into the local preset, so a refused text
        // leaves the store alone.
        store.replaceShownPreset(preset);
        notice.show("Pasted into preset " + juce::String(store.getCurrentPreset()) + ".", noticeMillis);
    }
    else
        notice.showUntilUserActs("Nothing pasted: " + parsed.getErrorMessage());
}
} // namespace pentrix::app
