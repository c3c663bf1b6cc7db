// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetDocument.h"

#include <limits>

namespace pentrix::core::PresetDocument
{
using protocol::SysexCodec::numButtons;
using protocol::SysexCodec::numPresets;

namespace
{
// The Button attribute is a text the table shows; the button's number is its place.
ButtonMapping readMapping(const juce::XmlElement& item, int buttonNumber)
{
    // A missing or non-numeric attribute reads as 0. No column accepts 0, so
    // findValueOutsideRange() reports such a button later instead of the reading failing here.
    ButtonMapping mapping {buttonNumber, 0, 0};
    for (const auto column : valueColumns)
        mapping.*columnInfo(column).field = item.getIntAttribute(columnInfo(column).attribute);
    return mapping;
}

void writeMapping(juce::XmlElement& item, const ButtonMapping& mapping)
{
    // Writing goes through `columns`, while readMapping() fills only `valueColumns`: the button's
    // number is written out but never read back as a number.
    for (const auto& column : columns)
        item.setAttribute(column.attribute, mapping.*column.field);
}
} // namespace

juce::String presetElementName(int presetNumber)
{
    return "PRESET" + juce::String(presetNumber);
}

// The element comes back mutable even from a const root, which writePresets() relies on to edit in
// place. A null root gives null, like a missing preset.
juce::XmlElement* findPreset(const juce::XmlElement* root, int presetNumber)
{
    return root != nullptr ? root->getChildByName(presetElementName(presetNumber)) : nullptr;
}

juce::Array<Preset> readPresets(const juce::XmlElement& root)
{
    juce::Array<Preset> presets;

    for (int n = 1; n <= numPresets; ++n)
    {
        // A missing preset becomes an empty one rather than being skipped, so index n - 1 is
        // preset n for every caller.
        const auto* element = findPreset(&root, n);
        presets.add(element != nullptr ? readPreset(*element) : Preset());
    }

    return presets;
}

Preset readPreset(const juce::XmlElement& presetElement)
{
    Preset preset;
    int j = 0;
    // Every child is taken, with no cap at `numButtons`. The result can hold fewer or more than
    // ten buttons, so callers must check the size or go through withTenButtons().
    for (auto* item : presetElement.getChildIterator())
    {
        ++j;
        preset.buttons.add(readMapping(*item, j));
    }
    return preset;
}

void writePreset(juce::XmlElement& presetElement, const Preset& preset)
{
    // Only items already in the element are changed. With ten items and a preset of seven buttons,
    // `count` is 7 and items 8 to 10 keep their old values.
    const int count = juce::jmin(numButtons, presetElement.getNumChildElements(), preset.buttons.size());

    for (int j = 0; j < count; ++j)
    {
        auto* item = presetElement.getChildElement(j);
        const auto& button = preset.buttons.getReference(j);
        // The number written is the button's place, not the one stored in the mapping, so a record
        // that was moved or copied is renumbered.
        writeMapping(*item, {j + 1, button.ch, button.cc});
    }
}

void writePresets(juce::XmlElement& root, const juce::Array<Preset>& presets)
{
    // Presets without an element are passed over, not created; createPresetFile() is the way to
    // build a whole tree.
    for (int n = 1; n <= juce::jmin(numPresets, presets.size()); ++n)
        if (auto* element = findPreset(&root, n))
            writePreset(*element, presets.getReference(n - 1));
}

// Checks structure only: each preset has an element with at least ten children. Values are left to
// findNumberNotWhole() and findValueOutsideRange().
bool isComplete(const juce::XmlElement& root)
{
    for (int n = 1; n <= numPresets; ++n)
    {
        auto* element = findPreset(&root, n);
        if (element == nullptr || element->getNumChildElements() < numButtons)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> createPresetFile(const juce::Array<Preset>& presets)
{
    auto root = std::make_unique<juce::XmlElement>("PRESET_DATA");

    // Always writes every preset; those past the end of the array are passed as null and come out
    // as ten buttons of zeros. The release() hands ownership of each element to `root`.
    for (int n = 1; n <= numPresets; ++n)
        root->addChildElement(
            createPresetElement(n <= presets.size() ? &presets.getReference(n - 1) : nullptr, n).release());

    return root;
}

std::unique_ptr<juce::XmlElement> createPresetElement(const Preset* preset, int presetNumber)
{
    auto element = std::make_unique<juce::XmlElement>(presetElementName(presetNumber));

    for (int j = 0; j < numButtons; ++j)
    {
        // A record shorter than ten buttons can only come from a damaged document: write 0 there.
        const bool present = preset != nullptr && j < preset->buttons.size();
        auto* item = element->createNewChildElement("ITEM");
        const auto button = present ? preset->buttons.getReference(j) : ButtonMapping {};
        writeMapping(*item, {j + 1, button.ch, button.cc});
    }

    return element;
}

// Copies only the parts the other functions here use. Missing presets and short ones stay so,
// which leaves the answer of isComplete() the same for the copy.
std::unique_ptr<juce::XmlElement> keepWhatIsUsed(const juce::XmlElement& root)
{
    auto kept = std::make_unique<juce::XmlElement>(root.getTagName());

    for (int n = 1; n <= numPresets; ++n)
    {
        const auto* element = findPreset(&root, n);
        if (element == nullptr)
            continue;

        auto* preset = kept->createNewChildElement(element->getTagName());
        int j = 0;
        for (auto* item : element->getChildIterator())
        {
            // The comparison uses `j` before it is raised: items 0 to 9 are copied and the
            // eleventh ends the loop.
            if (j++ == numButtons)
                break;
            auto* copy = preset->createNewChildElement(item->getTagName());
            // Attributes are copied as text, and absent ones stay absent, so findNumberNotWhole()
            // still sees in the copy exactly what was written.
            for (const auto& column : columns)
                if (item->hasAttribute(column.attribute))
                    copy->setAttribute(column.attribute, item->getStringAttribute(column.attribute));
        }
    }

    return kept;
}

// Gives the first problem in button order, or an empty string when there is none. A `presetNumber`
// of 0 leaves the preset out of the message.
juce::String findValueOutsideRange(const Preset& preset, int presetNumber)
{
    const auto outside = [&](int buttonNumber, const char* what, int value, int max) -> juce::String
    {
        if (value >= 1 && value <= max)
            return {};
        const auto where =
            presetNumber > 0 ? "Preset " + juce::String(presetNumber) + ", button " : juce::String("Button ");
        return where + juce::String(buttonNumber) + ": " + what + " " + juce::String(value) + " is outside 1" +
               juce::String::fromUTF8("\xe2\x80\x93") + juce::String(max) + ".";
    };

    for (int k = 0; k < numButtons; ++k)
    {
        // A missing button counts as zeros and is reported, so a preset that is too short never
        // passes.
        const auto button = k < preset.buttons.size() ? preset.buttons.getReference(k) : ButtonMapping {};
        for (const auto column : valueColumns)
        {
            const auto& info = columnInfo(column);
            if (const auto problem = outside(k + 1, info.valueName, button.*info.field, info.maxValue);
                problem.isNotEmpty())
                return problem;
        }
    }
    return {};
}

juce::String findValueOutsideRange(const juce::Array<Preset>& presets)
{
    // Presets missing from the array are checked as empty ones: an empty array is reported at
    // preset 1, button 1.
    for (int n = 1; n <= numPresets; ++n)
        if (const auto problem = findValueOutsideRange(n <= presets.size() ? presets.getReference(n - 1) : Preset(), n);
            problem.isNotEmpty())
            return problem;
    return {};
}
namespace
{
// What reads back as the very number written: an optional sign and decimal digits that fit 32 bits.
bool isWholeNumber(const juce::String& text)
{
    auto digits = text.trim();
    // Only one sign is taken off: "--5" leaves "-5", which the digit check refuses. A lone "-"
    // leaves nothing, hence the test for empty.
    if (digits.startsWithChar('-') || digits.startsWithChar('+'))
        digits = digits.substring(1);
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return false;
    // "2147483648" has ten digits but is one above the 32-bit maximum, so the value check refuses
    // it. "0000000000007" has thirteen digits, one without its zeros, and passes.
    const auto value = text.trim().getLargeIntValue();
    // Past 19 digits the 64-bit reading wraps too; leading zeros alone do not make a number large.
    return digits.trimCharactersAtStart("0").length() <= 10 && value >= std::numeric_limits<juce::int32>::min() &&
           value <= std::numeric_limits<juce::int32>::max();
}
} // namespace

// Works on the text, since reading it as an integer would quietly turn "abc" into 0. An absent
// attribute is no problem here; it reads as 0 and fails the range check instead.
juce::String findNumberNotWhole(const juce::XmlElement& presetElement, int presetNumber)
{
    const auto where = [presetNumber](int buttonNumber)
    {
        return presetNumber > 0 ? "Preset " + juce::String(presetNumber) + ", button " + juce::String(buttonNumber)
                                : "Button " + juce::String(buttonNumber);
    };
    for (int k = 0; k < juce::jmin(numButtons, presetElement.getNumChildElements()); ++k)
    {
        const auto* item = presetElement.getChildElement(k);
        for (const auto& column : columns)
            if (item->hasAttribute(column.attribute) && !isWholeNumber(item->getStringAttribute(column.attribute)))
                return where(k + 1) + ": the " + column.valueName + " \"" + item->getStringAttribute(column.attribute) +
                       "\" is not a whole number.";
    }
    return {};
}

juce::String findNumberNotWhole(const juce::XmlElement& root)
{
    for (int n = 1; n <= numPresets; ++n)
        if (const auto* element = findPreset(&root, n))
            if (const auto problem = findNumberNotWhole(*element, n); problem.isNotEmpty())
                return problem;
    return {};
}

FileContents readContents(const juce::XmlElement& root)
{
    FileContents contents;
    for (int n = 1; n <= numPresets; ++n)
    {
        Preset preset;
        auto& texts = contents.buttonTexts[static_cast<std::size_t>(n - 1)];
        // Stops at ten items, unlike readPreset(), because `texts` is indexed by button.
        if (const auto* element = findPreset(&root, n))
            for (int k = 0; k < juce::jmin(numButtons, element->getNumChildElements()); ++k)
            {
                const auto* item = element->getChildElement(k);
                preset.buttons.add(readMapping(*item, k + 1));
                texts[static_cast<std::size_t>(k)] = item->getStringAttribute(columnInfo(Column::button).attribute);
            }
        contents.presets.add(preset);
    }
    // Fills up short and missing presets, so the caller can index every preset and button without
    // checking sizes.
    contents.presets = withTenButtons(contents.presets);
    return contents;
}

// Brings any array to `numPresets` presets of ten buttons: seven buttons gain three of zeros,
// twelve lose the last two, and all are renumbered by place.
juce::Array<Preset> withTenButtons(const juce::Array<Preset>& presets)
{
    juce::Array<Preset> complete;
    for (int p = 0; p < numPresets; ++p)
    {
        Preset preset;
        for (int k = 0; k < numButtons; ++k)
        {
            // Null when the array has no such preset, which makes all its buttons zeros.
            const auto* buttons = p < presets.size() ? &presets.getReference(p).buttons : nullptr;
            const auto button = buttons != nullptr && k < buttons->size() ? buttons->getReference(k) : ButtonMapping {};
            preset.buttons.add({k + 1, button.ch, button.cc});
        }
        complete.add(preset);
    }
    return complete;
}
} // namespace pentrix::core::PresetDocument
