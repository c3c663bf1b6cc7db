// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
/** The dot on a preset button whose preset the module does not have as the editor holds it. */
class ChangedMark : public juce::Component
{
public:
    ChangedMark();
    void paint(juce::Graphics& g) override;
};

/** A preset selector button; carries the number of the preset it chooses. */
class PresetButton : public juce::TextButton
{
public:
    explicit PresetButton(int value);

    int getValue() const { return value; }
    /** A radio button, selected while on: Windows' screen readers tell a chosen radio button by
        its selection, not by a check mark. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int value;
};

/** The nine preset buttons, one radio group with preset 1 on, each with its change mark. */
class PresetRow : public juce::Component
{
public:
    static constexpr int radioGroup = 1234;

    /** `listener` hears every button's clicks, the one the group turns off included. */
    explicit PresetRow(juce::Button::Listener& listener);
    ~PresetRow() override;

    /** Preset `number`'s button (1 to 9), or null. */
    PresetButton* button(int number) const;
    /** Marks the presets the module does not have as the editor holds them, for eyes and ears. */
    void showMarks(const core::PresetStore& store);

private:
    juce::Button::Listener& listener;
    juce::OwnedArray<PresetButton> buttons;
    juce::OwnedArray<ChangedMark> marks;
};
} // namespace pentrix::app
