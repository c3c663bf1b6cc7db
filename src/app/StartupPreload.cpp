// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupPreload.h"

#include "Images.h"
#include "PngDecoder.h"

#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace pentrix::app
{
namespace
{
struct FontToLoad
{
    juce::Font font;
    const char* characters;
};

juce::Image decodeBackground()
{
    return decodePngAtHalfSize(Images::back_png, static_cast<std::size_t>(Images::back_pngSize));
}

// Runs on the worker: touches no image cache, and no typeface cache (the fonts were made on the
// message thread), both of which the message thread may hold locked while it waits for the worker.
template <typename Preloaded> Preloaded prepare(const std::vector<FontToLoad>& fonts)
{
    Preloaded result;
    try
    {
        result.background = decodeBackground();
        for (const auto& [font, characters] : fonts)
            if (auto typeface = juce::Font::getDefaultTypefaceForFont(font))
            {
                typeface->getStringWidth(characters);
                result.typefaces.emplace_back(font.getTypefaceStyle(), typeface);
            }
    }
    catch (const std::exception&)
    {
        // Whatever is missing is made on the message thread when it is first needed.
    }
    return result;
}

// A key of its own: the cache keys images decoded from memory by their data's address.
constexpr juce::int64 backgroundCacheKey = 0x4261636b48616c66;
} // namespace

StartupPreload::StartupPreload()
{
    // The characters of the texts the panel shows when it opens, plain and in the bold of the
    // table's headings; others load when first drawn. Glyph shapes do not depend on the height.
    std::vector<FontToLoad> fonts {{juce::Font(15.0f), "0123456789 BCadefhiklmnopqrstuv"},
                                   {juce::Font(15.0f, juce::Font::bold), "BChnotu"}};
    try
    {
        worker = std::async(std::launch::async, prepare<Preloaded>, std::move(fonts));
    }
    catch (const std::system_error&)
    {
        // No thread to spare: everything is made on the message thread when first needed.
    }
}

StartupPreload::~StartupPreload()
{
    collect();
}

void StartupPreload::collect()
{
    if (worker.valid())
        collected = worker.get();
}

juce::Image StartupPreload::takeBackground()
{
    collect();
    return std::exchange(collected.background, {});
}

juce::Image StartupPreload::backgroundAtPanelSize(juce::Image preloaded)
{
    auto image = juce::ImageCache::getFromHashCode(backgroundCacheKey);
    if (image.isNull())
    {
        image = preloaded.isValid() ? preloaded : decodeBackground();
        juce::ImageCache::addImageToCache(image, backgroundCacheKey);
    }
    return image;
}

juce::Typeface::Ptr StartupPreload::typefaceFor(const juce::Font& font)
{
    collect();
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return nullptr;
    // From then on the framework's typeface cache holds it.
    for (auto& [style, typeface] : collected.typefaces)
        if (style == font.getTypefaceStyle())
            return std::exchange(typeface, nullptr);
    return nullptr;
}

juce::Typeface::Ptr PreloadedLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (auto typeface = preload.typefaceFor(font))
        return typeface;
    return LookAndFeel_V4::getTypefaceForFont(font);
}
} // namespace pentrix::app
