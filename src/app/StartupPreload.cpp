// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupPreload.h"

#include "DefaultDocument.h"
#include "Images.h"
#include "PanelLayout.h"
#include "PngDecoder.h"
#include "RunLengthImage.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#if JUCE_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace pentrix::app
{
namespace
{
struct FontToLoad
{
    juce::Font font;
    const char* characters;
};

juce::Image badgeFrom(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<std::size_t>(size));
}

// The key ImageCache::getFromMemory looks the picture up by.
juce::int64 memoryCacheKey(const char* data)
{
    return static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(data));
}

// The worker runs below the threads the first frame waits for (the message thread, the X server,
// the framework's gsettings child), so that its CPU comes from what they leave: the frame comes
// 2 to 3 ms earlier on two cores. Five steps of nice, not the idle class: a busy machine still gives
// the worker a quarter of a core, so that it finishes before the panel asks for its work; in the
// idle class it could wait for seconds, and an unprivileged thread cannot leave that class again.
void yieldToTheFirstFrame()
{
#if JUCE_LINUX
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    if (const int nice = getpriority(PRIO_PROCESS, thread); errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(nice + 5, 19));
#endif
}

// Runs on the worker: touches no image cache, and no typeface cache (the fonts were made on the
// message thread), both of which the message thread may hold locked while it waits for the worker.
template <typename Preloaded> Preloaded prepare(const std::vector<FontToLoad>& fonts)
{
    yieldToTheFirstFrame();
    Preloaded result;
    try
    {
        // Parsed once for the process, as the panel's construction would otherwise parse it.
        core::DefaultDocument::contents();
        result.backdrop = StartupPreload::makeBackdrop();
        result.activeBadge = badgeFrom(Images::active_png, Images::active_pngSize);
        result.inactiveBadge = badgeFrom(Images::inactive_png, Images::inactive_pngSize);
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
constexpr juce::int64 backdropCacheKey = 0x4261636b64726f70;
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
    if (!worker.valid())
        return;
    collected = worker.get();
    for (auto [badge, data] : {std::pair(&collected.activeBadge, Images::active_png),
                               std::pair(&collected.inactiveBadge, Images::inactive_png)})
        if (badge->isValid() && juce::ImageCache::getFromHashCode(memoryCacheKey(data)).isNull())
            juce::ImageCache::addImageToCache(std::exchange(*badge, {}), memoryCacheKey(data));
}

juce::Image StartupPreload::takeBackdrop()
{
    collect();
    return std::exchange(collected.backdrop, {});
}

juce::Image StartupPreload::makeBackdrop()
{
    // render-artwork writes the backdrop beside the artwork; the PNG serves should it be unreadable.
    auto backdrop = RunLengthImage::decode(Images::backdrop_rle, static_cast<std::size_t>(Images::backdrop_rleSize));
    return backdrop.isValid() ? backdrop
                              : composeBackdrop(Images::back_png, static_cast<std::size_t>(Images::back_pngSize));
}

juce::Image StartupPreload::composeBackdrop(const void* artworkPng, std::size_t size)
{
    const auto artwork = decodePngAtHalfSize(artworkPng, size);
    if (artwork.isNull())
        return {};
    // Blended as the renderer blends the artwork over the fill, so that the pixels are the same; by
    // hand, since a Graphics would reach the framework's typefaces, which this thread must not.
    juce::Image backdrop(juce::Image::RGB, artwork.getWidth(), artwork.getHeight(), false);
    const juce::Image::BitmapData from(artwork, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(backdrop, juce::Image::BitmapData::writeOnly);
    const auto fill = juce::Colour(PanelLayout::fill).getPixelARGB();
    for (int y = 0; y < artwork.getHeight(); ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
        auto* target = reinterpret_cast<juce::PixelRGB*>(to.getLinePointer(y));
        for (int x = 0; x < artwork.getWidth(); ++x)
        {
            target[x].set(fill);
            target[x].blend(source[x]);
        }
    }
    return backdrop;
}

juce::Image StartupPreload::backdropAtPanelSize(juce::Image preloaded)
{
    auto image = juce::ImageCache::getFromHashCode(backdropCacheKey);
    if (image.isNull())
    {
        image = preloaded.isValid() ? preloaded : makeBackdrop();
        juce::ImageCache::addImageToCache(image, backdropCacheKey);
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
