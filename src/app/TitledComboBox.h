// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pentrix::app
{
// A combo box that a screen reader announces by its title; JUCE's own handler announces only
// the item shown, which says nothing about what the box is for. Picking the item already chosen
// from its pop-up notifies its listeners too, as picking any other does. Its choice changes by the
// pop-up alone: a key on the closed box opens it rather than stepping to the next item, since each
// choice of a port list opens that port and sends a Probe. Its text label is made again only when
// its look and feel changes, not on every move in the component tree.
class TitledComboBox : public juce::ComboBox
{
public:
    explicit TitledComboBox(const juce::String& name = {});

    /** Called when an item is picked from the pop-up, before the listeners hear of it. */
    std::function<void()> onItemPicked;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void showPopup() override;
    /** Return, Space, Up, Down (Alt or not) and F4 open the pop-up; Left and Right do nothing. */
    bool keyPressed(const juce::KeyPress& key) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    // The box's own reaction to a new parent makes its label again, whose removal from a window on
    // screen asks the window system whether the window is minimised: a round trip for each box
    // when the window opens.
    juce::WeakReference<juce::LookAndFeel> labelsLookAndFeel;
};
} // namespace pentrix::app
