// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetDropTarget.h"

#include <algorithm>

namespace pentrix::app
{
// Draws an overlay while a preset file is dragged over the panel and hands the dropped file to the
// `load` callback. isPresetFile() decides both whether the overlay appears and which file is
// loaded. The overlay lets mouse clicks through to what lies beneath.
PresetDropTarget::PresetDropTarget(std::function<void(const juce::File&)> loadToUse) : load(std::move(loadToUse))
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

bool PresetDropTarget::isPresetFile(const juce::String& path)
{
    // The path is tested first because juce::File expects an absolute one. The extension matches
    // in either case, so "bank.SYX" passes.
    return juce::File::isAbsolutePath(path) && juce::File(path).hasFileExtension("xml;syx");
}

bool PresetDropTarget::isInterestedInFileDrag(const juce::StringArray& files) const
{
    return std::any_of(files.begin(), files.end(), isPresetFile);
}

void PresetDropTarget::fileDragEnter(const juce::StringArray& files)
{
    if (isInterestedInFileDrag(files))
    {
        // Raised above its siblings without being activated, so the keyboard focus stays put.
        toFront(false);
        setVisible(true);
    }
}

void PresetDropTarget::fileDragExit()
{
    setVisible(false);
}

void PresetDropTarget::filesDropped(const juce::StringArray& files)
{
    // Hidden before loading, and also when no dropped file qualifies.
    setVisible(false);
    // One set of presets at a time: the first preset file among those dropped.
    for (const auto& path : files)
        if (isPresetFile(path))
        {
            load(juce::File(path));
            return;
        }
}

void PresetDropTarget::paint(juce::Graphics& g)
{
    // The 6-pixel outline is centred on its path, so an inset of 3 puts its outer edge on the
    // bounds.
    const auto area = getLocalBounds().toFloat().reduced(3.0f);
    g.setColour(juce::Colour(0x30f5c518));
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(juce::Colour(0xfff5c518));
    g.drawRoundedRectangle(area, 8.0f, 6.0f);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.fillRoundedRectangle(getLocalBounds().withSizeKeepingCentre(300, 40).toFloat(), 6.0f);
    g.setColour(juce::Colours::white);
    g.setFont(16.0f);
    g.drawText("Drop to load these presets", getLocalBounds(), juce::Justification::centred);
}
} // namespace pentrix::app
