// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the panel artwork, the two connection badges and the application icon as PNG files.
// Everything is drawn at twice the panel's resolution, since the panel shows it at half size. Beside
// them, the panel's backdrop made from the artwork's PNG as the editor would make it, run-length
// encoded: the picture the editor opens with.
#include "RunLengthImage.h"
#include "StartupPreload.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <iostream>
#include <vector>

using namespace juce;

namespace
{
const Colour titleRed {0xffed1c24};
const Colour backdropGrey {0xffdee0db};
const Colour activeGreen {0xff0b9444};
const Colour inactiveRed {0xffb92025};
const Colour ink {0xff000000};

// The layout is drawn up as inclusive pixel ranges; as a continuous area that is one pixel wider
// and taller, which keeps anti-aliased edges inside the range.
Rectangle<float> pixels(int x0, int x1, int y0, int y1)
{
    return {float(x0), float(y0), float(x1 - x0 + 1), float(y1 - y0 + 1)};
}

// DejaVu Sans when it is installed, else the default sans; the first of `styles` that the family
// offers, else bold.
Font sansFont(const StringArray& styles)
{
    const auto family = Font::findAllTypefaceNames().contains("DejaVu Sans") ? String("DejaVu Sans")
                                                                             : Font::getDefaultSansSerifFontName();
    const auto offered = Font::findAllTypefaceStyles(family);
    Font font(family, 100.0f, Font::bold);
    for (const auto& style : styles)
        if (offered.contains(style))
        {
            font.setTypefaceStyle(style);
            break;
        }
    return font;
}

Path outlineOf(const String& text, const Font& font)
{
    GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    Path path;
    glyphs.createPath(path);
    return path;
}

struct Placement
{
    String text;
    Rectangle<float> area;
    Justification justification;
    Colour colour;
};

// Draws texts of one kind at one common size, the largest at which each fits its area; the ink
// (not the font's nominal box) is what fills the area. Letters are narrowed down to a limit
// before the height gives way, which keeps long captions as tall as their neighbours.
void drawFitted(Graphics& g, const Font& font, const std::vector<Placement>& placements)
{
    const float narrowestWidth = 0.72f;
    std::vector<Path> outlines;
    float scaleY = std::numeric_limits<float>::max();
    float scaleX = std::numeric_limits<float>::max();
    for (const auto& p : placements)
    {
        outlines.push_back(outlineOf(p.text, font));
        const auto bounds = outlines.back().getBounds();
        scaleY = jmin(scaleY, p.area.getHeight() / bounds.getHeight());
        scaleX = jmin(scaleX, p.area.getWidth() / bounds.getWidth());
    }
    scaleX = jmin(scaleX, scaleY);
    scaleY = jmin(scaleY, scaleX / narrowestWidth);

    for (size_t i = 0; i < placements.size(); ++i)
    {
        auto& path = outlines[i];
        const auto bounds = path.getBounds();
        path.applyTransform(AffineTransform::translation(-bounds.getX(), -bounds.getY()).scaled(scaleX, scaleY));
        const auto& p = placements[i];
        const auto target = p.justification.appliedToRectangle(path.getBounds(), p.area);
        path.applyTransform(AffineTransform::translation(target.getX(), target.getY()));
        g.setColour(p.colour);
        g.fillPath(path);
    }
}

// The emblem: the face of a five-pin DIN socket, seen head-on, filling the square `area`.
void drawEmblem(Graphics& g, Rectangle<float> area, Colour colour)
{
    const auto c = area.getCentre();
    const float r = area.getWidth() * 0.5f;

    // The shell: a ring around a gap. Subpaths never overlap, so even-odd filling cuts the holes.
    Path emblem;
    emblem.setUsingNonZeroWinding(false);
    emblem.addEllipse(area);
    emblem.addEllipse(area.reduced(r * 0.16f));

    // The insulator face, with the key slot cut into its lower rim.
    const float face = r * 0.74f;
    const float slotHalfWidth = r * 0.11f;
    const float slotDepth = r * 0.16f;
    const float slotAngle = std::asin(slotHalfWidth / face);
    const float pi = MathConstants<float>::pi;
    emblem.addCentredArc(c.x, c.y, face, face, 0.0f, pi + slotAngle, 3.0f * pi - slotAngle, true);
    const float slotTop = c.y + face * std::cos(slotAngle) - slotDepth;
    emblem.lineTo(c.x + slotHalfWidth, slotTop);
    emblem.lineTo(c.x - slotHalfWidth, slotTop);
    emblem.closeSubPath();

    // Five pins on the upper half circle.
    const float pinRadius = r * 0.11f;
    const float pinCircle = r * 0.46f;
    for (int i = 0; i < 5; ++i)
    {
        const float angle = pi * (1.0f + float(i) * 0.25f);
        const Point<float> pin(c.x + pinCircle * std::cos(angle), c.y + pinCircle * std::sin(angle));
        emblem.addEllipse(Rectangle<float>(pinRadius * 2, pinRadius * 2).withCentre(pin));
    }

    g.setColour(colour);
    g.fillPath(emblem);
}

Image renderBackground()
{
    Image image(Image::ARGB, 1200, 1300, true);
    Graphics g(image);
    const auto bold = sansFont({"Condensed Bold", "Bold"});

    drawFitted(g, bold, {{"PENTRIX MIDI CONFIGURATION", pixels(143, 762, 68, 105), Justification::left, titleRed}});
    drawFitted(g, sansFont({"Condensed Bold", "Bold"}),
               {{"rev 1.0", pixels(771, 834, 90, 104), Justification::bottomLeft, ink}});

    g.setColour(backdropGrey);
    g.fillRoundedRectangle(pixels(118, 1081, 137, 1118), 15.0f);

    drawFitted(g, bold,
               {{"MIDI INPUT:", pixels(355, 482, 252, 272), Justification::right, ink},
                {"MIDI OUTPUT:", pixels(333, 482, 312, 332), Justification::right, ink},
                {"PRESETS:", pixels(151, 259, 396, 416), Justification::right, ink}});

    drawEmblem(g, pixels(185, 259, 1172, 1246), ink);
    drawFitted(g, bold,
               {{"PEN", pixels(299, 391, 1180, 1205), Justification::left, ink},
                {"TRIX", pixels(299, 391, 1214, 1239), Justification::left, ink}});
    drawFitted(g, bold, {{"MIDI", pixels(998, 1044, 1224, 1235), Justification::right, ink}});
    return image;
}

Image renderBadge(Colour fill, const String& status, Colour statusColour)
{
    Image image(Image::ARGB, 322, 48, true);
    Graphics g(image);
    const auto bar = pixels(3, 318, 3, 45);
    g.setColour(fill);
    g.fillRect(bar);
    g.setColour(ink);
    g.drawRect(bar, 2.0f);

    drawFitted(g, sansFont({"Condensed Bold", "Bold"}),
               {{"CONNECTION:", pixels(22, 176, 15, 34), Justification::left, Colours::white},
                {status, pixels(190, 300, 15, 34), Justification::right, statusColour}});
    return image;
}

Image renderIcon()
{
    Image image(Image::ARGB, 256, 256, true);
    Graphics g(image);
    const auto tile = Rectangle<float>(8.0f, 8.0f, 240.0f, 240.0f);
    g.setColour(backdropGrey);
    g.fillRoundedRectangle(tile, 36.0f);
    g.setColour(ink);
    g.drawRoundedRectangle(tile.reduced(2.0f), 34.0f, 4.0f);
    drawEmblem(g, Rectangle<float>(140.0f, 140.0f).withCentre({128.0f, 106.0f}), ink);
    drawFitted(g, sansFont({"Condensed Bold", "Bold"}),
               {{"PENTRIX", pixels(40, 215, 196, 222), Justification::centred, titleRed}});
    return image;
}

// libpng reports errors by longjmp, so nothing here needs destroying across one.
bool writeRgbaPng(std::FILE* out, png_uint_32 width, png_uint_32 height, const png_byte* rgba)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Unfiltered rows: the artwork is mostly flat, so they compress as well as filtered ones, and
    // the editor decodes them without undoing a filter on every row as it starts.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, rgba + static_cast<std::size_t>(y) * width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const Image& image, const File& file)
{
    std::vector<png_byte> rgba;
    rgba.reserve(static_cast<std::size_t>(image.getWidth() * image.getHeight()) * 4);
    const Image::BitmapData pixels(image, Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour(x, y);
            rgba.insert(rgba.end(), {colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha()});
        }

    file.deleteFile();
    std::FILE* out = std::fopen(file.getFullPathName().toRawUTF8(), "wb");
    const bool written = out != nullptr && writeRgbaPng(out, static_cast<png_uint_32>(image.getWidth()),
                                                        static_cast<png_uint_32>(image.getHeight()), rgba.data());
    if (out == nullptr || std::fclose(out) != 0 || !written)
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
    std::cout << file.getFullPathName() << std::endl;
    return true;
}

bool writeBackdrop(const File& artworkPng, const File& file)
{
    MemoryBlock png;
    const auto backdrop = artworkPng.loadFileAsData(png)
                              ? pentrix::app::StartupPreload::composeBackdrop(png.getData(), png.getSize())
                              : Image();
    if (backdrop.isNull())
    {
        std::cerr << "cannot read " << artworkPng.getFullPathName() << std::endl;
        return false;
    }
    const auto encoded = pentrix::app::RunLengthImage::encode(backdrop);
    if (!file.replaceWithData(encoded.getData(), encoded.getSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
    std::cout << file.getFullPathName() << std::endl;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    ScopedJuceInitialiser_GUI juceInitialiser;

    const File folder =
        argc > 1 ? File::getCurrentWorkingDirectory().getChildFile(argv[1]) : File(PENTRIX_RESOURCES_DIR);
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    bool ok = writePng(renderBackground(), folder.getChildFile("back.png")) &&
              writeBackdrop(folder.getChildFile("back.png"), folder.getChildFile("backdrop.rle"));
    ok = writePng(renderBadge(activeGreen, "ACTIVE", Colours::white), folder.getChildFile("active.png")) && ok;
    ok = writePng(renderBadge(inactiveRed, "INACTIVE", ink), folder.getChildFile("inactive.png")) && ok;
    ok = writePng(renderIcon(), folder.getChildFile("icon.png")) && ok;
    return ok ? 0 : 1;
}
