// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
/** A line of text on the panel that goes by itself: told, not asked, so no box and no button.

    Two layers: a passing notice (a command's outcome) and a standing one (a condition that lasts,
    such as work that cannot be kept), which shows whenever no passing notice does. Screen readers
    hear each text once, when it is first shown. */
class PanelNotice : public juce::Component, private juce::Timer
{
public:
    PanelNotice();

    /** Shows the text until `millis` have passed, another text replaces it, or hide() is called. */
    void show(const juce::String& text, int millis);
    /** Shows an error until the user next acts (userActed()) or another text replaces it. */
    void showUntilUserActs(const juce::String& text);
    /** The user clicked, typed or chose: an error shown until then goes. */
    void userActed();
    /** Hides the passing notice; a standing one shows again. */
    void hide();
    /** Shows `text` whenever no passing notice does, until clearStanding(). */
    void setStanding(const juce::String& text);
    void clearStanding();
    const juce::String& getStanding() const { return standing; }
    /** What the line shows now, or nothing. */
    const juce::String& getText() const { return text; }

    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override { hide(); }
    void display(const juce::String& textToShow, bool announce);

    juce::String text, standing;
    bool untilUserActs = false;
};
} // namespace pentrix::app
