// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelNotice.h"

namespace pentrix::app
{
PanelNotice::PanelNotice()
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void PanelNotice::show(const juce::String& textToShow, int millis)
{
    text = textToShow;
    setTitle(text);
    setVisible(true);
    repaint();
    startTimer(millis);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

void PanelNotice::hide()
{
    stopTimer();
    setVisible(false);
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
