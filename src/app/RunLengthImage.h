// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace pentrix::app
{
// An opaque picture as runs of equal pixels: the panel's backdrop, whose plain areas make it a few
// tens of kilobytes that decode in a fraction of the time its PNG's inflation takes.
//
// The format: "PRL1", the width and height as 16-bit little-endian numbers, then runs to the end,
// each a count (LEB128, at least 1) and the pixel's red, green and blue. The runs go row by row,
// left to right, across the ends of rows, and cover the picture exactly.
namespace RunLengthImage
{
// The largest width and height either way.
constexpr int maxSide = 8192;

// The pixels of any image, its alpha left out.
juce::MemoryBlock encode(const juce::Image& image);

// An RGB image, or a null image for anything that is not a complete picture in the format.
juce::Image decode(const void* data, std::size_t size);
} // namespace RunLengthImage
} // namespace pentrix::app
