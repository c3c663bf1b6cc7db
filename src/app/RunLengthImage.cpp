// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunLengthImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pentrix::app::RunLengthImage
{
namespace
{
// Packs a picture into runs of equal colour and unpacks it again. encode merges neighbouring
// pixels into a run and hands each finished run to writeRun; decode reads the same layout back,
// checks each count against the pixels still to fill, and gives up with a null image at the first
// thing that does not fit.
constexpr char magic[] = {'P', 'R', 'L', '1'};
constexpr std::size_t headerSize = sizeof(magic) + 4;

// The count goes out seven bits at a time, lowest first, with the high bit set while more follow:
// 300 becomes 0xAC 0x02.
void writeRun(juce::MemoryOutputStream& out, std::uint64_t count, juce::PixelARGB pixel)
{
    for (; count >= 0x80; count >>= 7)
        out.writeByte(static_cast<char>(0x80 | (count & 0x7f)));
    out.writeByte(static_cast<char>(count));
    out.writeByte(static_cast<char>(pixel.getRed()));
    out.writeByte(static_cast<char>(pixel.getGreen()));
    out.writeByte(static_cast<char>(pixel.getBlue()));
}
} // namespace

juce::MemoryBlock encode(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    out.write(magic, sizeof(magic));
    out.writeShort(static_cast<short>(image.getWidth()));
    out.writeShort(static_cast<short>(image.getHeight()));

    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    std::uint64_t count = 0;
    juce::PixelARGB current;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto pixel = pixels.getPixelColour(x, y).getPixelARGB();
            // With alpha made equal, comparing the whole native value compares colour alone.
            pixel.setAlpha(255);
            if (count > 0 && pixel.getNativeARGB() == current.getNativeARGB())
            {
                ++count;
                continue;
            }
            if (count > 0)
                writeRun(out, count, current);
            current = pixel;
            count = 1;
        }
    // The last run is still open when the loops end.
    if (count > 0)
        writeRun(out, count, current);
    return out.getMemoryBlock();
}

juce::Image decode(const void* data, std::size_t size)
{
    if (data == nullptr || size < headerSize || std::memcmp(data, magic, sizeof(magic)) != 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const int width = bytes[4] | (bytes[5] << 8);
    const int height = bytes[6] | (bytes[7] << 8);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return {};

    // Left uncleared, since a picture that is not filled completely is never returned.
    juce::Image image(juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    const auto total = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    std::uint64_t done = 0;

    for (std::size_t at = headerSize; at < size;)
    {
        std::uint64_t count = 0;
        for (int shift = 0;; shift += 7)
        {
            // A count past the picture's pixels is refused before it could overflow.
            if (at == size || shift > 28)
                return {};
            const auto byte = bytes[at++];
            count |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                break;
        }
        // done never exceeds total, so the subtraction cannot wrap; three colour bytes must still
        // follow the count.
        if (count == 0 || count > total - done || size - at < 3)
            return {};

        juce::PixelRGB pixel;
        pixel.setARGB(255, bytes[at], bytes[at + 1], bytes[at + 2]);
        at += 3;

        // Rows need not be adjacent in memory, so a run is split at row ends: at width 10 with 8
        // pixels done, a run of 5 fills 2, then 3 on the next row.
        for (; count > 0;)
        {
            const auto y = static_cast<int>(done / static_cast<std::uint64_t>(width));
            const auto x = static_cast<int>(done % static_cast<std::uint64_t>(width));
            const auto inRow = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(width - x));
            auto* line = reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(x, y));
            std::fill(line, line + inRow, pixel);
            count -= inRow;
            done += inRow;
        }
    }
    return done == total ? image : juce::Image();
}
} // namespace pentrix::app::RunLengthImage
