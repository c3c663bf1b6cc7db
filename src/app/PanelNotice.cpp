// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelNotice.h"

namespace pentrix::app
{
// Shows one line of text, passing or standing, and makes the component invisible when there is
// neither. A passing text is up while the timer runs or `untilUserActs` is set. setStanding() and
// clearStanding() check both and leave the line alone meanwhile; hide() then falls back to
// whatever is standing.
PanelNotice::PanelNotice()
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void PanelNotice::show(const juce::String& textToShow, int millis)
{
    untilUserActs = false;
    display(textToShow, true);
    startTimer(millis);
}

void PanelNotice::showUntilUserActs(const juce::String& textToShow)
{
    // A timer left running by show() would fire hide() and take this text away before the user
    // acts.
    stopTimer();
    display(textToShow, true);
    untilUserActs = true;
}

void PanelNotice::userActed()
{
    // A notice timed by show() has the flag false, so it stays for its full time.
    if (untilUserActs)
        hide();
}

void PanelNotice::hide()
{
    stopTimer();
    untilUserActs = false;
    if (standing.isNotEmpty())
        display(standing, false);
    else
    {
        text.clear();
        setVisible(false);
    }
}

void PanelNotice::setStanding(const juce::String& textToShow)
{
    // Setting the same text again must not announce it again.
    if (standing == textToShow)
        return;
    standing = textToShow;
    if (!isTimerRunning() && !untilUserActs)
        display(standing, true);
}

void PanelNotice::clearStanding()
{
    if (standing.isEmpty())
        return;
    // Emptied before hide(), which would otherwise display the old text again.
    standing.clear();
    if (!isTimerRunning() && !untilUserActs)
        hide();
}

void PanelNotice::display(const juce::String& textToShow, bool announce)
{
    text = textToShow;
    setTitle(text);
    setVisible(true);
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
    if (announce)
        juce::AccessibilityHandler::postAnnouncement(text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

void PanelNotice::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xf0222222));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(juce::Colour(0xfff5c518));
    g.drawRoundedRectangle(area.reduced(0.5f), 4.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(13.0f);
    g.drawFittedText(text, getLocalBounds().reduced(8, 2), juce::Justification::centred, 2);
}

std::unique_ptr<juce::AccessibilityHandler> PanelNotice::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::staticText);
}
} // namespace pentrix::app
