// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
/** Every key the editor answers, from the key registry, over the whole panel. Any key or click
    closes it, and the keyboard focus goes back where it was. */
class KeyOverlay : public juce::Component
{
public:
    KeyOverlay();

    /** Over the panel, with the keyboard focus; `focusBefore` gets it back at the close. */
    void open(juce::Component* focusBefore);
    void close();
    /** "Ctrl+S: save to disk", a line per command, as shown. */
    juce::StringArray getLines() const;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent&) override { close(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::Component::SafePointer<juce::Component> returnFocusTo;
};
} // namespace pentrix::app
