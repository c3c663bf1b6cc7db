// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunLengthImage.h"
#include "Images.h"
#include "SamePixels.h"
#include "StartupPreload.h"

#include <gtest/gtest.h>

#include <string>

using namespace pentrix::app;

namespace
{
// Paints the same picture on each call, because the random seed is fixed: a grey fill, white over
// the top third, then 200 scattered opaque pixels. At 37x5 the white is one row (5 / 3 = 1); at
// 1x1 it is none.
juce::Image pictureWithPlainAreasAndNoise(int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xffdee0db));
    g.setColour(juce::Colours::white);
    g.fillRect(0, 0, width, height / 3);
    // Runs that cross the ends of rows, single pixels, and runs of one colour longer than a row.
    juce::Random random(7);
    for (int i = 0; i < 200; ++i)
        image.setPixelAt(random.nextInt(width), random.nextInt(height),
                         juce::Colour(static_cast<juce::uint32>(random.nextInt()) | 0xff000000u));
    return image;
}

std::string encoded(const juce::Image& image)
{
    // The size goes into the string with the data, so zero bytes inside the block don't cut it
    // short.
    const auto block = RunLengthImage::encode(image);
    return {static_cast<const char*>(block.getData()), block.getSize()};
}
} // namespace

TEST(RunLengthImage, GivesBackEveryPixelAndTheShippedBackdropIsTheArtworkOverTheFill)
{
    // At 600x650 at most 200 pixels break up 390000, so some run must be longer than 127 pixels
    // and its count takes more than one byte.
    for (const auto& [width, height] : {std::pair(1, 1), std::pair(37, 5), std::pair(600, 650)})
    {
        const auto picture = pictureWithPlainAreasAndNoise(width, height);
        const auto bytes = encoded(picture);
        const auto decoded = RunLengthImage::decode(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded.isValid()) << width << "x" << height;
        EXPECT_FALSE(decoded.hasAlphaChannel());
        EXPECT_TRUE(samePixels(decoded, picture)) << width << "x" << height;
    }

    // What render-artwork wrote is what the editor would make of the artwork, to the pixel: a
    // backdrop left behind by a change of the artwork fails here.
    const auto shipped =
        RunLengthImage::decode(Images::backdrop_rle, static_cast<std::size_t>(Images::backdrop_rleSize));
    const auto composed =
        StartupPreload::composeBackdrop(Images::back_png, static_cast<std::size_t>(Images::back_pngSize));
    ASSERT_TRUE(shipped.isValid());
    ASSERT_TRUE(composed.isValid());
    EXPECT_TRUE(samePixels(shipped, composed));
    EXPECT_TRUE(samePixels(StartupPreload::makeBackdrop(), composed));
}

TEST(RunLengthImage, AnythingButACompletePictureGivesNoImage)
{
    // The block starts with an 8-byte header, "PRL1" and then width and height as two bytes each,
    // low byte first. Each run follows as a count in 7-bit groups, lowest first, and three colour
    // bytes.
    const auto good = encoded(pictureWithPlainAreasAndNoise(37, 5));
    const std::string header = good.substr(0, 8);

    // Strings holding zero bytes are built with an explicit length, since a plain literal would
    // end at the first zero. "Too wide" declares 0x2001 = 8193 by 1 and brings one run of 0x81
    // 0x40 = 1 + 64 * 128 = 8193 pixels. The run fills the picture exactly, so only the width can
    // be the reason to refuse it.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another format", "\x89PNG\r\n\x1a\n" + good.substr(8)},
        {"header only", header},
        {"a pixel short", good.substr(0, good.size() - 4)},
        {"cut inside a run", good.substr(0, good.size() - 1)},
        {"a run too many", good + std::string("\x01\x00\x00\x00", 4)},
        {"a run of no pixels", header + std::string("\x00\x00\x00\x00", 4) + good.substr(8)},
        {"a count past the picture", header + std::string("\xff\xff\xff\xff\x0f\x00\x00\x00", 8)},
        {"a count that never ends", header + std::string(40, '\xff')},
        {"no width", std::string("PRL1\x00\x00\x05\x00", 8) + good.substr(8)},
        {"too wide", std::string("PRL1\x01\x20\x01\x00", 8) + std::string("\x81\x40\x00\x00\x00", 5)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(RunLengthImage::decode(c.bytes.data(), c.bytes.size()).isNull()) << c.name;
    EXPECT_TRUE(RunLengthImage::decode(nullptr, 100).isNull());
    // The unaltered block still decodes, so the refusals above come from the changes made to it.
    EXPECT_TRUE(RunLengthImage::decode(good.data(), good.size()).isValid());
}
