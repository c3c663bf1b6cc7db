// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupPreload.h"
#include "Images.h"
#include "PanelLayout.h"
#include "PngDecoder.h"
#include "SamePixels.h"

#include <gtest/gtest.h>

using namespace pentrix::app;

TEST(StartupPreload, HandsOverTheBackdropTheBadgesAndTheTypefacesTheFrameworkWouldHaveMade)
{
    juce::ImageCache::releaseUnusedImages();
    StartupPreload preload;
    PreloadedLookAndFeel lookAndFeel(preload);

    const juce::Font plain(15.0f), bold(15.0f, juce::Font::bold);
    const auto preloadedPlain = lookAndFeel.getTypefaceForFont(plain);
    const auto preloadedBold = lookAndFeel.getTypefaceForFont(bold);
    // Handed over once; asked again, the look and feel makes its own as usual.
    const auto ownPlain = lookAndFeel.getTypefaceForFont(plain);
    const auto ownBold = lookAndFeel.getTypefaceForFont(bold);
    ASSERT_NE(preloadedPlain, nullptr);
    ASSERT_NE(preloadedBold, nullptr);
    EXPECT_NE(preloadedPlain, ownPlain);
    EXPECT_NE(preloadedBold, ownBold);

    for (const auto& [preloaded, own] : {std::pair(preloadedPlain, ownPlain), std::pair(preloadedBold, ownBold)})
    {
        EXPECT_EQ(preloaded->getName(), own->getName());
        EXPECT_EQ(preloaded->getStyle(), own->getStyle());
        for (const auto* text : {"request all presets", "Button", "CC 127", "No MIDI Output Enabled"})
            EXPECT_FLOAT_EQ(preloaded->getStringWidth(text), own->getStringWidth(text)) << text;
    }
    EXPECT_NE(preloadedPlain->getStyle(), preloadedBold->getStyle());
    EXPECT_EQ(preload.typefaceFor(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f, 0)), nullptr);

    // The backdrop gives the pixels of the fill with the half-size artwork drawn over it, as the
    // window's image holds them.
    const auto drawnOnTheWindow = [](auto draw)
    {
        juce::Image window(juce::Image::ARGB, 600, 650, true);
        juce::Graphics g(window);
        draw(g);
        return window;
    };
    const auto decoded = decodePngAtHalfSize(Images::back_png, static_cast<std::size_t>(Images::back_pngSize));
    const auto filledAndDrawn = drawnOnTheWindow(
        [&](juce::Graphics& g)
        {
            g.fillAll(juce::Colour(PanelLayout::fill));
            g.drawImageAt(decoded, 0, 0);
        });
    const auto preloaded = preload.takeBackdrop();
    EXPECT_TRUE(preload.takeBackdrop().isNull()) << "handed over once";
    EXPECT_FALSE(preloaded.hasAlphaChannel());
    EXPECT_TRUE(
        samePixels(drawnOnTheWindow([&](juce::Graphics& g) { g.drawImageAt(preloaded, 0, 0); }), filledAndDrawn));
    const auto backdrop = StartupPreload::backdropAtPanelSize(preloaded);
    EXPECT_EQ(backdrop.getPixelData(), preloaded.getPixelData());
    // Kept by the image cache: the panel asks again for each panel it builds.
    EXPECT_EQ(StartupPreload::backdropAtPanelSize().getPixelData(), backdrop.getPixelData());
    // The artwork's pixels matter: a backdrop of the fill alone would differ.
    EXPECT_FALSE(samePixels(filledAndDrawn,
                            drawnOnTheWindow([](juce::Graphics& g) { g.fillAll(juce::Colour(PanelLayout::fill)); })));

    // The badges are where the panel looks for them, decoded as the framework decodes them.
    for (const auto& [data, size] : {std::pair(Images::active_png, Images::active_pngSize),
                                     std::pair(Images::inactive_png, Images::inactive_pngSize)})
    {
        const auto cached = juce::ImageCache::getFromHashCode((juce::int64)(juce::pointer_sized_int)data);
        ASSERT_TRUE(cached.isValid());
        EXPECT_TRUE(samePixels(cached, juce::ImageFileFormat::loadFrom(data, (size_t)size)));
    }
}
