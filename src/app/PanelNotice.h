// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
/** A line of text on the panel that goes by itself: told, not asked, so no box and no button. */
class PanelNotice : public juce::Component, private juce::Timer
{
public:
    PanelNotice();

    /** Shows the text until `millis` have passed or hide() is called. */
    void show(const juce::String& text, int millis);
    void hide();
    const juce::String& getText() const { return text; }

    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override { hide(); }

    juce::String text;
};
} // namespace pentrix::app
