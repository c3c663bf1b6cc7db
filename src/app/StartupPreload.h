// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the first paint needs and takes longest to make: the background artwork at the panel's size
// (stored at twice that, its decode takes longer than building the rest of the panel) and the
// typefaces of the panel's text, with the glyphs of its fixed texts loaded. The application starts
// preparing them on a worker thread before it opens the window, so that the work overlaps with the
// framework's own start.
//
// The framework's font list is not safe to use from two threads at once: until the message thread
// has collected the worker, it must load no font. The application collects before it builds the
// panel; PreloadedLookAndFeel waits for the worker should any text be measured before that.
namespace StartupPreload
{
// Message thread. Starts the worker; later calls do nothing.
void start();

// Message thread, holding no lock the worker could need. Waits for the worker, if one was started
// and not yet collected.
void collect();

// Message thread. The background artwork at half size (see decodePngAtHalfSize): the worker's, or
// decoded now; kept in the framework's image cache.
juce::Image backgroundAtPanelSize();

// Message thread. The worker's typeface for this font, handed over once, or null when the worker
// prepared none for it.
juce::Typeface::Ptr typefaceFor(const juce::Font& font);

// Message thread. Drops what was not used, before the framework shuts down.
void discard();
} // namespace StartupPreload

// Gives text the worker's typefaces. The application's default look and feel, set before any text
// is measured or drawn.
class PreloadedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
};
