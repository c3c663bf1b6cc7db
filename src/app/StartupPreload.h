// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <future>
#include <utility>
#include <vector>

namespace pentrix::app
{
// What the first paint needs and takes longest to make: the panel's backdrop (the background artwork,
// stored at twice the panel's size, at its size over the panel's fill, so that the paint copies it
// rather than blends it; decoded from the run-length picture render-artwork makes of it), the
// connection badges' pictures, and the typefaces of the panel's text, with the glyphs of its fixed
// texts loaded; and the default document, which the panel reads as it is built. The application
// starts preparing them on a worker thread before it opens the window, so that the work overlaps
// with the framework's own start.
//
// The framework's font list is not safe to use from two threads at once: until the message thread
// has collected the worker, it must load no font. The application, which owns the one preload,
// collects before it shows the panel; PreloadedLookAndFeel waits for the worker should any text be
// measured before that.
class StartupPreload
{
public:
    // Message thread. Starts the worker.
    StartupPreload();
    // Waits for the worker if it was not collected.
    ~StartupPreload();

    // Message thread, holding no lock the worker could need. Waits for the worker, once, and puts
    // the badges' pictures in the framework's image cache, where ImageCache::getFromMemory finds
    // them.
    void collect();

    // Message thread. The worker's backdrop (see backdropAtPanelSize), handed over once, or a null
    // image.
    juce::Image takeBackdrop();

    // Message thread. The worker's typeface for this font, handed over once, or null when the worker
    // prepared none for it.
    juce::Typeface::Ptr typefaceFor(const juce::Font& font);

    // Message thread. The background artwork at half size (see decodePngAtHalfSize) over the panel's
    // fill: an opaque image, the pixels that filling the panel and drawing the artwork over it give.
    // Kept in the framework's image cache: from the cache, else `preloaded`, else made now.
    static juce::Image backdropAtPanelSize(juce::Image preloaded = {});

    // Any thread. The backdrop as render-artwork wrote it beside the artwork, else composeBackdrop().
    static juce::Image makeBackdrop();

    // Any thread. The backdrop made from the artwork's PNG file, or a null image if it is unreadable.
    static juce::Image composeBackdrop(const void* artworkPng, std::size_t size);

private:
    struct Preloaded
    {
        juce::Image backdrop;
        juce::Image activeBadge, inactiveBadge;
        std::vector<std::pair<juce::String, juce::Typeface::Ptr>> typefaces; // by requested style
    };

    std::future<Preloaded> worker;
    Preloaded collected;

    JUCE_DECLARE_NON_COPYABLE(StartupPreload)
};

// Gives text the worker's typefaces. The application's default look and feel, set before any text
// is measured or drawn.
class PreloadedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit PreloadedLookAndFeel(StartupPreload& preloadToUse) : preload(preloadToUse) {}

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    StartupPreload& getPreload() { return preload; }

private:
    StartupPreload& preload;
};
} // namespace pentrix::app
