// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the panel puts its controls, in pixels of the 600x650 panel, for tests that look at or
// click on them.
namespace PanelLayout
{
inline const juce::Rectangle<int> panel {0, 0, 600, 650};
inline const juce::Rectangle<int> inputList {259, 120, 265, 20};
inline const juce::Rectangle<int> outputList {259, 150, 265, 20};
inline const juce::Rectangle<int> badge {364, 88, 161, 24};
inline const juce::Rectangle<int> table {66, 230, 468, 266};

/** The editor in a Ch (column 2) or CC (column 3) cell of a table row from 0, as the table places
    it with its default header and row heights. */
inline juce::Rectangle<int> cell(int columnId, int row)
{
    return {75 + 150 * (columnId - 1), 267 + 22 * row, 150, 22};
}

/** Preset button 1 to 9. */
inline juce::Rectangle<int> presetButton(int number)
{
    return {166 + 40 * (number - 1), 188, 40, 30};
}

/** The centre of the mark on a preset button whose preset the module does not have. */
inline juce::Point<int> changedMark(int number)
{
    return presetButton(number).getPosition() + juce::Point<int>(33, 7);
}
constexpr juce::uint32 changedMarkColour = 0xfff5c518;

struct CommandButton
{
    const char* name; // the component name
    const char* text; // what it shows
    juce::Rectangle<int> bounds;
};

inline const CommandButton save {"save", "save to disk", {74, 500, 140, 20}};
inline const CommandButton load {"load", "load from file", {74, 525, 140, 20}};
inline const CommandButton requestPreset {"download preset", "request preset", {230, 500, 140, 20}};
inline const CommandButton uploadPreset {"upload preset", "upload preset", {230, 525, 140, 20}};
inline const CommandButton requestAllPresets {"download all presets", "request all presets", {386, 500, 140, 20}};
inline const CommandButton uploadAllPresets {"upload", "upload all presets", {386, 525, 140, 20}};
} // namespace PanelLayout
