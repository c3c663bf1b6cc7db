// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

// Where the panel puts its controls, in pixels of the 600x650 panel, for tests that look at or
// click on them. tools/panel-layout.sh reads the constants for the scripts: keep each on one line.
namespace PanelLayout
{
inline const juce::Rectangle<int> panel {0, 0, 600, 650};
inline const juce::Rectangle<int> inputList {259, 120, 265, 20};
inline const juce::Rectangle<int> outputList {259, 150, 265, 20};
inline const juce::Rectangle<int> badge {364, 88, 161, 24};
inline const juce::Rectangle<int> table {66, 230, 468, 266};

/** The editor in a Ch (column 2) or CC (column 3) cell of a table row from 0, as the table places
    it with its default header and row heights. */
inline const juce::Rectangle<int> firstCell {75, 267, 150, 22}; // column 1, row 0
inline juce::Rectangle<int> cell(int columnId, int row)
{
    return firstCell.translated(firstCell.getWidth() * (columnId - 1), firstCell.getHeight() * row);
}

/** Preset button 1 to 9. */
inline const juce::Rectangle<int> firstPresetButton {166, 188, 40, 30};
inline juce::Rectangle<int> presetButton(int number)
{
    return firstPresetButton.translated(firstPresetButton.getWidth() * (number - 1), 0);
}

/** The centre of the mark on a preset button whose preset the module does not have. */
inline juce::Point<int> changedMark(int number)
{
    return presetButton(number).getPosition() + juce::Point<int>(33, 7);
}
constexpr juce::uint32 changedMarkColour = 0xfff5c518;

// Colours of the panel where its artwork is flat.
constexpr juce::uint32 fill = 0xffeeefea;         // around the backdrop
constexpr juce::uint32 backdrop = 0xffdee0db;     // behind the controls
constexpr juce::uint32 titleRed = 0xffed1c24;     // the title's letters
constexpr juce::uint32 activeGreen = 0xff0b9444;  // the badge's bar when the module answered
constexpr juce::uint32 inactiveRed = 0xffb92025;  // the badge's bar otherwise
constexpr juce::uint32 firstRowFill = 0xff570706; // the table's first row
constexpr juce::uint32 secondRowFill = 0xff6a0706;

/** Two points of the badge's bar, left of its caption and right of its status word. */
inline const juce::Point<int> badgeLeft {369, 100}, badgeRight {520, 100};

/** The artwork is drawn from twice its size, so a channel may move by this much in a flat region. */
constexpr int colourTolerance = 3;

inline bool nearColour(juce::Colour actual, juce::Colour wanted, int tolerance = colourTolerance)
{
    const auto near = [tolerance](juce::uint8 a, juce::uint8 b) { return std::abs((int)a - (int)b) <= tolerance; };
    return near(actual.getAlpha(), wanted.getAlpha()) && near(actual.getRed(), wanted.getRed()) &&
           near(actual.getGreen(), wanted.getGreen()) && near(actual.getBlue(), wanted.getBlue());
}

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
