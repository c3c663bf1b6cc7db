// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Columns.h"
#include "Presets.h"
#include "SysexMessages.h"

// Turns preset documents into records and records into documents. Elements and records are
// paired by position only; nothing here reads an element or a button that is not there.
namespace pentrix::core::PresetDocument
{
/** The values a cell offers and a dump carries as they are. */

/** The first channel outside 1–16 or CC outside 1–127 among the ten buttons a file or a dump
    takes of a preset (a missing one counts as 0), as "Preset 3, button 4: channel 200 is outside
    1–16.", or "Button 4: ..." when `presetNumber` is 0; empty when every value fits. */
juce::String findValueOutsideRange(const Preset& preset, int presetNumber);

/** The same over the nine presets, lowest preset first. */
juce::String findValueOutsideRange(const juce::Array<Preset>& presets);

/** The first Button, Ch or CC attribute among a preset element's first ten children that is there
    but is not a whole decimal number of 32 bits ("1.9", "0x10", "4294967297"), which would be read
    as another number than the file says; as "Preset 3, button 4: the channel "1.9" is not a whole
    number.", or "Button 4: ..." when `presetNumber` is 0. Empty when all are. */
juce::String findNumberNotWhole(const juce::XmlElement& presetElement, int presetNumber);

/** The same over the nine preset elements, lowest preset first. */
juce::String findNumberNotWhole(const juce::XmlElement& root);

/** One place per button of the nine presets, 0 to 89, preset by preset. */
inline std::size_t buttonSlot(int presetIndex, int buttonIndex)
{
    return static_cast<std::size_t>(presetIndex) * protocol::SysexCodec::numButtons +
           static_cast<std::size_t>(buttonIndex);
}

/** "PRESET" followed by the preset number, "PRESET1" to "PRESET9". */
juce::String presetElementName(int presetNumber);

/** The preset element of a document root, or nullptr. */
juce::XmlElement* findPreset(const juce::XmlElement* root, int presetNumber);

/** Nine records; record p holds one button per child of "PRESET(p+1)", none if it is missing. */
juce::Array<Preset> readPresets(const juce::XmlElement& root);

/** One record: a button per child of a preset element. */
Preset readPreset(const juce::XmlElement& presetElement);

/** Writes a record into the first ten children of a preset element, skipping what is missing. */
void writePreset(juce::XmlElement& presetElement, const Preset& preset);

/** Writes the nine records into the preset elements that the document has. */
void writePresets(juce::XmlElement& root, const juce::Array<Preset>& presets);

/** True when the document has all nine preset elements with at least ten children each. */
bool isComplete(const juce::XmlElement& root);

/** A new "PRESET_DATA" document with ten ITEMs per preset, as preset files hold them. */
std::unique_ptr<juce::XmlElement> createPresetFile(const juce::Array<Preset>& presets);

/** One "PRESETn" element with ten ITEMs; a missing record or button writes 0. */
std::unique_ptr<juce::XmlElement> createPresetElement(const Preset* preset, int presetNumber);

/** What the editor reads of a document and nothing else: the nine preset elements, in order, each
    with its first ten children and their Button, Ch and CC attributes. */
std::unique_ptr<juce::XmlElement> keepWhatIsUsed(const juce::XmlElement& root);
/** What the editor reads of a preset file: the nine presets' first ten children, their Ch and CC as
    values and their Button attribute as the text the table shows. */
struct FileContents
{
    juce::Array<Preset> presets;
    ButtonTexts buttonTexts;
};

/** The contents of a checked document; a missing preset or button reads as 0 with no text. */
FileContents readContents(const juce::XmlElement& root);

/** Nine presets of ten buttons, numbered in order: what is missing is 0, what is beyond goes. */
juce::Array<Preset> withTenButtons(const juce::Array<Preset>& presets);
} // namespace pentrix::core::PresetDocument
