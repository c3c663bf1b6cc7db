// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupPreload.h"
#include "Images.h"
#include "PngDecoder.h"

#include <gtest/gtest.h>

using namespace pentrix::app;

namespace
{
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(StartupPreload, HandsOverTheHalfSizeArtworkAndTheTypefacesTheFrameworkWouldHaveMade)
{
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

    const auto decoded = decodePngAtHalfSize(Images::back_png, static_cast<std::size_t>(Images::back_pngSize));
    const auto preloaded = preload.takeBackground();
    EXPECT_TRUE(samePixels(preloaded, decoded));
    EXPECT_TRUE(preload.takeBackground().isNull()) << "handed over once";
    const auto background = StartupPreload::backgroundAtPanelSize(preloaded);
    EXPECT_TRUE(samePixels(background, decoded));
    // Kept by the image cache: the panel asks again for each panel it builds.
    EXPECT_EQ(StartupPreload::backgroundAtPanelSize().getPixelData(), background.getPixelData());
}
