// SPDX-License-Identifier: GPL-3.0-or-later
#include "PngDecoder.h"
#include "Images.h"

#include <gtest/gtest.h>

#include <string>

using namespace pentrix::app;

namespace
{
// What drawing `full` at half size shows: each pixel the rounded mean of its block's premultiplied
// components, blocks at the right and bottom edges cut short.
juce::Colour blockMean(const juce::Image& full, int x, int y)
{
    // The pixels are read as PixelARGB, so the image must be in ARGB format. That type holds its
    // colours already multiplied by alpha, and the mean is taken over those stored values.
    const juce::Image::BitmapData pixels(full, juce::Image::BitmapData::readOnly);
    unsigned a = 0, r = 0, g = 0, b = 0, count = 0;
    // The limits cut blocks at the edges short: in an image 5 wide, x = 2 covers column 4 only,
    // and count then holds the pixels really added.
    for (int sy = 2 * y; sy < std::min(2 * y + 2, full.getHeight()); ++sy)
        for (int sx = 2 * x; sx < std::min(2 * x + 2, full.getWidth()); ++sx)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(sx, sy));
            a += p->getAlpha();
            r += p->getRed();
            g += p->getGreen();
            b += p->getBlue();
            ++count;
        }
    // Adding half the count before dividing rounds halves up: a total of 10 over 4 pixels gives
    // (10 + 2) / 4 = 3.
    const auto mean = [count](unsigned total) { return static_cast<juce::uint8>((total + count / 2) / count); };
    // The Colour only carries four bytes for comparison. Its components are premultiplied, so it
    // is not a colour to draw with.
    return juce::Colour::fromRGBA(mean(r), mean(g), mean(b), mean(a));
}

// Half-size pixels that differ from the framework's full-size decode, averaged; premultiplied
// components are compared as they are stored.
int pixelsOffTheMean(const juce::Image& full, const juce::Image& half)
{
    const juce::Image::BitmapData pixels(half, juce::Image::BitmapData::readOnly);
    int off = 0;
    for (int y = 0; y < half.getHeight(); ++y)
        for (int x = 0; x < half.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(x, y));
            const auto expected = blockMean(full, x, y);
            // Compared exactly, with no tolerance, so a decoder that rounds differently is
            // counted.
            off += p->getAlpha() == expected.getAlpha() && p->getRed() == expected.getRed() &&
                           p->getGreen() == expected.getGreen() && p->getBlue() == expected.getBlue()
                       ? 0
                       : 1;
        }
    return off;
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST(PngDecoder, HalvesTheArtworkAsDrawingItAtHalfSizeWould)
{
    const struct
    {
        const char* name;
        const char* data;
        int size;
    } embedded[] = {{"back", Images::back_png, Images::back_pngSize},
                    {"active", Images::active_png, Images::active_pngSize},
                    {"inactive", Images::inactive_png, Images::inactive_pngSize}};
    for (const auto& e : embedded)
    {
        SCOPED_TRACE(e.name);
        const auto full = juce::ImageFileFormat::loadFrom(e.data, static_cast<std::size_t>(e.size));
        const auto half = decodePngAtHalfSize(e.data, static_cast<std::size_t>(e.size));
        ASSERT_TRUE(half.isValid());
        EXPECT_EQ(half.getFormat(), juce::Image::ARGB);
        // Plain halving fits even sides only. Odd ones round up, which the next test checks.
        EXPECT_EQ(half.getWidth(), full.getWidth() / 2);
        EXPECT_EQ(half.getHeight(), full.getHeight() / 2);
        EXPECT_EQ(pixelsOffTheMean(full, half), 0);
    }
}

TEST(PngDecoder, OddSizesKeepTheirLastRowAndColumnAndEveryAlphaSurvives)
{
    // Opaque, transparent and part-transparent pixels side by side, no two blocks alike.
    juce::Image image(juce::Image::ARGB, 5, 3, true);
    // Alpha is 255 where x + y divides by 3, otherwise 60 times the sum: 60 at (1, 0), 240 at (4,
    // 0). At (4, 1) the product is 300, which the cast wraps to 44.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelAt(x, y,
                             juce::Colour::fromRGBA(static_cast<juce::uint8>(40 * x), static_cast<juce::uint8>(90 * y),
                                                    static_cast<juce::uint8>(200 - 30 * x),
                                                    static_cast<juce::uint8>((x + y) % 3 == 0 ? 255 : 60 * (x + y))));
    // PNG stores colours not multiplied by alpha, so the round trip may shift them slightly. Both
    // decoders therefore read these same bytes, and the drawn image is not used for comparison.
    const auto png = encodePng(image);
    const auto full = juce::ImageFileFormat::loadFrom(png.getData(), png.getSize());
    const auto half = decodePngAtHalfSize(png.getData(), png.getSize());

    ASSERT_TRUE(half.isValid());
    // Rounded up from 5 by 3: the last column and row have no partner but still get a pixel.
    EXPECT_EQ(half.getWidth(), 3);
    EXPECT_EQ(half.getHeight(), 2);
    EXPECT_EQ(pixelsOffTheMean(full, half), 0);
}

TEST(PngDecoder, AnythingButACompletePngGivesNoImage)
{
    // Built with an explicit length, because PNG data contains zero bytes that would end a C
    // string.
    const std::string back(Images::back_png, static_cast<std::size_t>(Images::back_pngSize));
    auto corrupted = back;
    // XOR with a nonzero value always changes the byte, whatever it was. The length stays the
    // same, so only the content can give the damage away.
    corrupted[corrupted.size() / 2] = static_cast<char>(corrupted[corrupted.size() / 2] ^ 0x5a);

    // The first 8 bytes are the PNG signature. The header chunk adds 25 (length 4, type 4, data
    // 13, checksum 4), which makes 33.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture at all"},
        {"signature only", back.substr(0, 8)},
        {"header only", back.substr(0, 33)},
        {"cut in the middle", back.substr(0, back.size() / 2)},
        {"damaged image data", corrupted},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(decodePngAtHalfSize(c.bytes.data(), c.bytes.size()).isNull()) << c.name;
    // Unlike the empty case, which passes a valid pointer with size 0, this one passes no data at
    // all with a size that claims some.
    EXPECT_TRUE(decodePngAtHalfSize(nullptr, 100).isNull());
}
