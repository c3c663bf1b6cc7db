// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pentrix::app
{
/** The ring around the panel's control that has the keyboard focus, drawn over the panel's
    children, and cleared where it was when the focus moves on. */
class FocusRing : private juce::FocusChangeListener
{
public:
    /** `stopOf` gives the control in the panel's focus order that is or holds a component, or null. */
    FocusRing(juce::Component& panel, std::function<juce::Component*(const juce::Component*)> stopOf);
    ~FocusRing() override;

    /** From the panel's paintOverChildren. */
    void paint(juce::Graphics& g);

private:
    void globalFocusChanged(juce::Component* focusedComponent) override;
    /** Inside the control, so that it neither covers a neighbour nor is cut off by the preset row. */
    juce::Rectangle<int> areaOf(juce::Component& stop) const;

    juce::Component& panel;
    std::function<juce::Component*(const juce::Component*)> stopOf;
    // Where the ring was last drawn, to clear it when the focus moves on.
    juce::Rectangle<int> shown;
};

/** Whether a part of the panel is shown within it; `isShowing` would also ask the window system
    whether the window is minimised, a round trip in every paint and focus change. */
bool isVisibleWithin(const juce::Component& component, const juce::Component& ancestor);
} // namespace pentrix::app
