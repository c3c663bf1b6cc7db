// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

// Where the panel puts its controls, in pixels of the 600x650 panel, and the colours it draws them
// in. The panel is built from these, and the tests look at and click on the same ones;
// tools/panel-layout.sh reads the constants for the scripts: keep each on one line.
namespace pentrix::app::PanelLayout
{
inline const juce::Rectangle<int> panel {0, 0, 600, 650};
inline const juce::Rectangle<int> inputList {259, 120, 265, 20};
inline const juce::Rectangle<int> outputList {259, 150, 265, 20};
inline const juce::Rectangle<int> badge {364, 88, 161, 24};
/** The badge's pictures are drawn from twice the badge's size. */
inline const juce::Rectangle<int> badgePicture {0, 0, 322, 48};
inline const juce::Rectangle<int> table {66, 230, 468, 266};
/** The line under the command buttons that tells what the last paste, undo or recovery did. */
inline const juce::Rectangle<int> notice {74, 555, 452, 30};

/** The editor in a Ch (column 2) or CC (column 3) cell of a table row from 0, as the table places
    it with its default header and row heights. */
inline const juce::Rectangle<int> firstCell {75, 267, 150, 22}; // column 1, row 0
inline juce::Rectangle<int> cell(int columnId, int row)
{
    return firstCell.translated(firstCell.getWidth() * (columnId - 1), firstCell.getHeight() * row);
}

/** The row that holds the preset buttons; wider than the buttons, which start 32 pixels into it. */
inline const juce::Rectangle<int> presetRow {134, 188, 480, 30};
/** Preset button 1 to 9. */
inline const juce::Rectangle<int> firstPresetButton {166, 188, 40, 30};
inline juce::Rectangle<int> presetButton(int number)
{
    return firstPresetButton.translated(firstPresetButton.getWidth() * (number - 1), 0);
}

/** The mark on a preset button whose preset the module does not have, in the button's pixels: top
    right, clear of its text. */
inline const juce::Rectangle<int> changedMarkArea {29, 3, 8, 8};
inline juce::Point<int> changedMark(int number)
{
    return presetButton(number).getPosition() + changedMarkArea.getCentre();
}
constexpr juce::uint32 changedMarkColour = 0xfff5c518;

// The controls' own colours.
constexpr juce::uint32 lighterRed = 0xffba0706;   // the upper command row and the chosen preset
constexpr juce::uint32 darkerRed = 0xff570706;    // the lists, the lower command row, the other presets
constexpr juce::uint32 listOutline = 0xff000000;  // around the port lists
constexpr juce::uint32 firstRowFill = 0xff570706; // the table's first row, then every other one
constexpr juce::uint32 secondRowFill = 0xff6a0706;
/** The ring around the control with the keyboard focus, in the badge's green: it stands out from
    the reds of every control and from the grey behind them. */
constexpr juce::uint32 focusRing = 0xff0b9444;
constexpr int focusRingThickness = 2;
/** The table's cell cursor, over both row fills, which it must stand out from: the panel's own
    light fill. Behind digits being typed, the lighter red, so a cell being typed into differs from
    one that shows its value. */
constexpr juce::uint32 cellCursor = 0xffeeefea;
constexpr juce::uint32 typingFill = lighterRed;

// Colours of the panel where its artwork is flat.
constexpr juce::uint32 fill = 0xffeeefea;        // around the backdrop
constexpr juce::uint32 backdrop = 0xffdee0db;    // behind the controls
constexpr juce::uint32 titleRed = 0xffed1c24;    // the title's letters
constexpr juce::uint32 activeGreen = 0xff0b9444; // the badge's bar when the module answered
constexpr juce::uint32 inactiveRed = 0xffb92025; // the badge's bar otherwise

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
    juce::uint32 colour;
};

// One line each, however long, for the scripts.
// clang-format off
inline const CommandButton save {"save", "save to disk", {74, 500, 140, 20}, lighterRed};
inline const CommandButton load {"load", "load from file", {74, 525, 140, 20}, darkerRed};
inline const CommandButton requestPreset {"download preset", "request preset", {230, 500, 140, 20}, lighterRed};
inline const CommandButton uploadPreset {"upload preset", "upload preset", {230, 525, 140, 20}, darkerRed};
inline const CommandButton requestAllPresets {"download all presets", "request all presets", {386, 500, 140, 20}, lighterRed};
inline const CommandButton uploadAllPresets {"upload", "upload all presets", {386, 525, 140, 20}, darkerRed};
// clang-format on
} // namespace pentrix::app::PanelLayout
