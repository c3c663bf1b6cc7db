// SPDX-License-Identifier: GPL-3.0-or-later
#include "Images.h"
#include "DefaultDocument.h"
#include "PanelLayout.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The tests name the panel's places and colours as the scripts do.
namespace PanelLayout = pentrix::app::PanelLayout;

using namespace pentrix::core;
using namespace pentrix::app;

namespace
{
// Checks the images and the default preset document that the program embeds. The image tests
// decode a PNG and measure rectangles of it, given as inclusive pixel ranges: the number of pixels
// with exactly one colour is compared with the rectangle's area. The last test first takes the
// document as raw text, counting bytes and line endings, then parses the same text as XML and
// compares the order of the root's children.
const juce::Colour titleRed {PanelLayout::titleRed};
const juce::Colour backdropGrey {PanelLayout::backdrop};
const juce::Colour activeGreen {PanelLayout::activeGreen};
const juce::Colour inactiveRed {PanelLayout::inactiveRed};
const juce::Colour black {0xff000000};
const juce::Colour white {0xffffffff};

// Inclusive pixel ranges, as the artwork is laid out.
struct Region
{
    int x0, x1, y0, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

struct Embedded
{
    const char* name;
    const char* data;
    int size;
    int width, height;
};

// Goes through JUCE's image cache, so two calls for the same bytes may return images that share
// pixels; the tests therefore only read them. Bytes that do not decode give an invalid image.
juce::Image decode(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// How many pixels of the region have exactly this colour, alpha included.
int countOf(const juce::Image& image, Region r, juce::Colour colour)
{
    // Mapped once for the whole count. Reading a pixel makes no bounds check, so the region must
    // lie inside the image.
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            n += pixels.getPixelColour(x, y) == colour ? 1 : 0;
    return n;
}

// Both ends belong to the region, hence the + 1: the title's 143 to 762 by 68 to 105 is 620 x 38 =
// 23560 pixels.
int area(Region r)
{
    return (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
}
} // namespace

TEST(Images, EmbeddedPngsAreRgbaNonInterlacedAndDecodeToTheirSizesWithAlpha)
{
    // Built here, not at static initialisation, where the pointers may not be set yet.
    const Embedded embedded[] = {
        {"back", Images::back_png, Images::back_pngSize, 1200, 1300},
        {"active", Images::active_png, Images::active_pngSize, 322, 48},
        {"inactive", Images::inactive_png, Images::inactive_pngSize, 322, 48},
    };
    for (const auto& e : embedded)
    {
        SCOPED_TRACE(e.name);
        // Eight signature bytes and the 25 of the IHDR chunk (length, type, 13 of data, checksum)
        // make 33, so in a longer file the fixed offsets below can be read.
        ASSERT_GT(e.size, 33);
        const auto* bytes = reinterpret_cast<const unsigned char*>(e.data);
        EXPECT_EQ(std::string(e.data + 12, 4), "IHDR");
        EXPECT_EQ(bytes[24], 8) << "bit depth";
        EXPECT_EQ(bytes[25], 6) << "colour type";
        EXPECT_EQ(bytes[28], 0) << "interlace";

        const auto image = decode(e.data, e.size);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), e.width);
        EXPECT_EQ(image.getHeight(), e.height);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(Images, BackgroundIsTransparentOutsideItsElementsAndShowsThemInTheirColours)
{
    const auto image = decode(Images::back_png, Images::back_pngSize);
    ASSERT_EQ(image.getWidth(), 1200);

    // The three captions lie within the backdrop, so only the other elements add ground of their
    // own in the search for stray pixels.
    const Region title {143, 762, 68, 105}, revision {771, 834, 90, 104}, backdrop {118, 1081, 137, 1118},
        input {355, 482, 252, 272}, output {333, 482, 312, 332}, presets {151, 259, 396, 416},
        logoMark {185, 259, 1172, 1246}, logoText {299, 391, 1180, 1239}, footer {998, 1044, 1224, 1235};
    const Region elements[] = {title, revision, backdrop, input, output, presets, logoMark, logoText, footer};

    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    int strayPixels = 0;
    // A pixel counts as stray at any alpha above 0, so the soft edges of the lettering must fall
    // inside the regions too.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour(x, y).getAlpha() != 0 &&
                std::none_of(std::begin(elements), std::end(elements),
                             [x, y](const Region& r) { return r.contains(x, y); }))
                ++strayPixels;
    EXPECT_EQ(strayPixels, 0);

    // Every element carries ink of its colour over a good part of its area.
    const struct
    {
        const char* name;
        Region region;
        juce::Colour colour;
    } inked[] = {
        {"title", title, titleRed},      {"revision", revision, black}, {"MIDI INPUT:", input, black},
        {"MIDI OUTPUT:", output, black}, {"PRESETS:", presets, black},  {"logo mark", logoMark, black},
        {"logo text", logoText, black},  {"footer", footer, black},
    };
    // Only exact matches count, which leaves out blended edge pixels, so an eighth is enough: the
    // footer has 47 x 12 = 564 pixels and needs more than 70.
    for (const auto& e : inked)
        EXPECT_GT(countOf(image, e.region, e.colour), area(e.region) / 8) << e.name;

    // The captions stand right-aligned at x 482, the edge just left of the port lists.
    EXPECT_GT(countOf(image, {478, 482, input.y0, input.y1}, black), 0);
    EXPECT_GT(countOf(image, {478, 482, output.y0, output.y1}, black), 0);
    EXPECT_EQ(countOf(image, {483, 600, input.y0, output.y1}, black), 0);

    // The backdrop is opaque grey away from the captions, with rounded corners.
    for (const auto& p : {juce::Point<int>(118, 700), juce::Point<int>(1081, 700), juce::Point<int>(600, 137),
                          juce::Point<int>(600, 1118), juce::Point<int>(600, 800), juce::Point<int>(130, 1106)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y), backdropGrey) << p.toString();
    // The corner pixels are in the backdrop's rectangle but outside its curve; asking for less
    // than half alpha leaves room for smoothing.
    EXPECT_LT(image.getPixelAt(118, 137).getAlpha(), 128);
    EXPECT_LT(image.getPixelAt(1081, 1118).getAlpha(), 128);
    // Inset by 15 columns each side and kept to rows 500 to 1100, clear of corners and captions,
    // every one of the 934 x 601 pixels must be grey.
    EXPECT_EQ(countOf(image, {backdrop.x0 + 15, backdrop.x1 - 15, 500, 1100}, backdropGrey),
              area({backdrop.x0 + 15, backdrop.x1 - 15, 500, 1100}));
}

TEST(Images, BadgesAreBarsOfTheirColourInATransparentMargin)
{
    const struct
    {
        const char* name;
        const char* data;
        int size;
        juce::Colour fill;
        juce::Colour status;
    } badges[] = {
        {"active", Images::active_png, Images::active_pngSize, activeGreen, white},
        {"inactive", Images::inactive_png, Images::inactive_pngSize, inactiveRed, black},
    };
    const Region bar {3, 318, 3, 45}, caption {22, 176, 15, 34}, statusWord {190, 300, 15, 34};

    for (const auto& b : badges)
    {
        SCOPED_TRACE(b.name);
        const auto image = decode(b.data, b.size);
        ASSERT_EQ(image.getWidth(), 322);
        ASSERT_EQ(image.getHeight(), 48);

        const Region whole {0, 321, 0, 47};
        const juce::Colour clear(0x00000000);
        // Clear pixels of the whole less those of the bar are those of the margin, so all 15456 -
        // 13588 = 1868 margin pixels must be fully transparent.
        EXPECT_EQ(countOf(image, whole, clear) - countOf(image, bar, clear), area(whole) - area(bar))
            << "the margin round the bar is transparent";

        // A thin black outline round the fill.
        for (const auto& p :
             {juce::Point<int>(3, 24), juce::Point<int>(318, 24), juce::Point<int>(160, 3), juce::Point<int>(160, 45)})
            EXPECT_EQ(image.getPixelAt(p.x, p.y), black) << p.toString();
        // Points clear of the lettering: x 183 is between the caption, which ends at 176, and the
        // status word, which starts at 190; row 40 is below both.
        for (const auto& p : {juce::Point<int>(10, 10), juce::Point<int>(183, 24), juce::Point<int>(310, 40),
                              juce::Point<int>(160, 40)})
            EXPECT_EQ(image.getPixelAt(p.x, p.y), b.fill) << p.toString();
        EXPECT_GT(countOf(image, bar, b.fill), area(bar) / 2);

        EXPECT_GT(countOf(image, caption, white), area(caption) / 8);
        EXPECT_GT(countOf(image, statusWord, b.status), area(statusWord) / 8);
        EXPECT_GT(countOf(image, {296, 300, 15, 34}, b.status), 0) << "status word ends near x 300";
    }
}

TEST(DefaultDocument, IsTheExactTextOfNinePresetsAndParsesInOrder)
{
    const std::string text(config_table_xml);
    const juce::String str(config_table_xml);

    size_t crlf = 0, bareLineFeeds = 0;
    // The conditional picks the counter to raise; a line feed at the very start has nothing before
    // it and counts as bare.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            ++(i > 0 && text[i - 1] == '\r' ? crlf : bareLineFeeds);

    const std::string closing = "</CONFIG_TABLE>";
    // The text ends without a line break, so 114 CRLF pairs make 115 lines. The distance from the
    // last closing tag to the end equals the tag's 15 characters only when nothing follows it.
    const struct
    {
        const char* what;
        size_t actual, expected;
    } checks[] = {
        {"bytes", text.size(), 4386},
        {"lines", crlf + 1, 115},
        {"bare LF", bareLineFeeds, 0},
        {"CR without LF", size_t(std::count(text.begin(), text.end(), '\r')) - crlf, 0},
        {"ends with the closing root tag", text.size() - text.rfind(closing), closing.size()},
        {"non-ASCII bytes",
         size_t(std::count_if(text.begin(), text.end(), [](char c) { return (unsigned char)c > 0x7f; })), 0},
    };
    for (const auto& c : checks)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    EXPECT_TRUE(str.startsWith("<CONFIG_TABLE>\r\n    <COLUMNS>\r\n"));
    EXPECT_TRUE(str.contains("\r\n        <ITEM Button=\"10\" Ch=\"9\" CC=\"10\"/>\r\n    </PRESET9>\r\n"));

    const auto root = juce::XmlDocument::parse(str);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "CONFIG_TABLE");
    juce::StringArray children;
    for (auto* child : root->getChildIterator())
        children.add(child->getTagName());
    EXPECT_EQ(children.joinIntoString(" "), "COLUMNS PRESET1 PRESET2 PRESET3 PRESET4 PRESET5 PRESET6 PRESET7 "
                                            "PRESET8 PRESET9");
}
