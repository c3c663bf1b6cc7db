// SPDX-License-Identifier: GPL-3.0-or-later
#include "PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace pentrix::app
{
namespace
{
// Decodes a PNG with libpng two rows at a time and averages each 2 x 2 block into one pixel of the
// result. PngRowReader pulls bytes from memory through a read callback and delivers 8-bit RGBA
// rows; decodePngAtHalfSize() holds just two of them. start() must succeed before `width`,
// `height` or readRow() are used, and rows then come in order from the top. A libpng error jumps
// back into the method that was running, which returns false, and the caller gets a null image.
constexpr png_uint_32 maxSide = 8192;

// Does not own the bytes: they must outlive the reader. `offset` never passes `size`.
struct MemorySource
{
    const png_byte* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto& source = *static_cast<MemorySource*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding `count` to `offset`, a sum that could
    // overflow.
    if (count > source.size - source.offset)
        png_error(png, "truncated");
    std::memcpy(out, source.data + source.offset, count);
    source.offset += count;
}

[[noreturn]] void failQuietly(png_structp png, png_const_charp)
{
    // Lands in the latest setjmp() with the value 1, so that step returns false. libpng requires
    // an error handler not to return.
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: each step below sets its jump point, and holds nothing that
// needs destroying across it.
class PngRowReader
{
public:
    PngRowReader(const void* data, std::size_t size) : source {static_cast<const png_byte*>(data), size, 0}
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
        if (png != nullptr)
            info = png_create_info_struct(png);
    }

    // Also right after a failed construction: libpng accepts a null `png` or `info` here.
    ~PngRowReader() { png_destroy_read_struct(&png, &info, nullptr); }

    // A copy would destroy the same libpng structures twice, and libpng keeps the address of this
    // object's `source`.
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // Reads the header and asks for rows of 8-bit RGBA, whatever the file holds.
    bool start()
    {
        // The null tests come first, as png_jmpbuf() needs a valid `png`. Errors in the calls
        // below come back here and return false.
        if (png == nullptr || info == nullptr || source.data == nullptr || setjmp(png_jmpbuf(png)))
            return false;
        png_set_read_fn(png, &source, readFromMemory);
#ifdef PNG_IGNORE_ADLER32
        // Chunk checksums still guard the data; zlib's own second checksum only costs time.
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        // Interlaced files need several passes over the image, while readRow() gives finished rows
        // in one.
        if (width == 0 || height == 0 || width > maxSide || height > maxSide ||
            png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
            return false;

        const auto colourType = png_get_color_type(png, info);
        png_set_strip_16(png);
        // Gives pixels of 1, 2 or 4 bits a byte each.
        png_set_packing(png);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(png);
        if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        // Adds an opaque alpha byte where the pixels have no alpha by now; those that have it keep
        // theirs.
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        // The row size reflects the conversions asked for above only after this call.
        png_read_update_info(png, info);
        // Guards the caller's buffers, which hold four bytes a pixel: a row 100 pixels wide must
        // take exactly 400.
        return png_get_rowbytes(png, info) == static_cast<png_size_t>(width) * 4;
    }

    bool readRow(png_bytep row)
    {
        // Set again for each row, because the jump point of start() died when that method
        // returned.
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_read_row(png, row, nullptr);
        return true;
    }

    png_uint_32 width = 0;
    png_uint_32 height = 0;

private:
    MemorySource source;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Sums of premultiplied alpha, red, green and blue over a block of pixels.
struct BlockSum
{
    unsigned alpha = 0, red = 0, green = 0, blue = 0;

    void add(const png_byte* rgba)
    {
        const unsigned a = rgba[3];
        // A transparent pixel adds nothing but still counts in the divisor, so it thins the block
        // without tinting it. One opaque red pixel among three transparent ones gives alpha 64 and
        // red 64: pure red at a quarter strength.
        if (a == 0)
            return;
        juce::PixelARGB pixel(rgba[3], rgba[0], rgba[1], rgba[2]);
        if (a < 0xff)
            pixel.premultiply();
        alpha += a;
        red += pixel.getRed();
        green += pixel.getGreen();
        blue += pixel.getBlue();
    }
};
} // namespace

juce::Image decodePngAtHalfSize(const void* data, std::size_t size)
{
    PngRowReader reader(data, size);
    if (!reader.start())
        return {};

    const auto width = static_cast<int>(reader.width);
    const auto height = static_cast<int>(reader.height);
    const int halfWidth = (width + 1) / 2;
    // Left uncleared, as the loops write every pixel and a failed row discards the image.
    juce::Image image(juce::Image::ARGB, halfWidth, (height + 1) / 2, false);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);

    std::vector<png_byte> rows[2] {std::vector<png_byte>(static_cast<std::size_t>(width) * 4),
                                   std::vector<png_byte>(static_cast<std::size_t>(width) * 4)};
    for (int y = 0; y < height; y += 2)
    {
        const int rowCount = y + 1 < height ? 2 : 1;
        for (int r = 0; r < rowCount; ++r)
            if (!reader.readRow(rows[r].data()))
                return {};

        auto* out = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y / 2));
        for (int x = 0; x < halfWidth; ++x)
        {
            // Likewise for an odd width: for width 5, x = 2 has column 4 alone. The flat-block
            // test relies on this count to stay inside the row.
            const int columnCount = 2 * x + 1 < width ? 2 : 1;
            const auto* topLeft = rows[0].data() + 8 * x;
            if (rowCount == 2 && columnCount == 2 && std::memcmp(topLeft, topLeft + 4, 4) == 0 &&
                std::memcmp(topLeft, rows[1].data() + 8 * x, 8) == 0)
            {
                // A flat block, as most of the artwork is: its mean is its colour.
                out[x] = juce::PixelARGB(topLeft[3], topLeft[0], topLeft[1], topLeft[2]);
                out[x].premultiply();
                continue;
            }
            BlockSum sum;
            for (int r = 0; r < rowCount; ++r)
                for (int c = 0; c < columnCount; ++c)
                    sum.add(rows[r].data() + (2 * x + c) * 4);
            const unsigned count = static_cast<unsigned>(rowCount * columnCount);
            // Adding half the count rounds to nearest: a total of 255 over 4 gives 257 / 4 = 64,
            // not 63. The largest, 1020, gives 255 and still fits the byte.
            const auto mean = [count](unsigned total) { return static_cast<juce::uint8>((total + count / 2) / count); };
            out[x].setARGB(mean(sum.alpha), mean(sum.red), mean(sum.green), mean(sum.blue));
        }
    }
    return image;
}
} // namespace pentrix::app
