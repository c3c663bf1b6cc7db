// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace pentrix::app
{
// Decodes a PNG file held in memory into a premultiplied ARGB image of half its width and height
// (rounded up), each pixel the mean of its 2 x 2 block: what drawing the full image at half size
// shows, without ever holding the full-size image. Artwork stored at twice the panel's resolution
// thus costs a quarter of the memory on a display that shows it at its panel size.
// Returns a null image for anything that is not a complete, non-interlaced PNG of at most
// 8192 x 8192 pixels.
juce::Image decodePngAtHalfSize(const void* data, std::size_t size);
} // namespace pentrix::app
