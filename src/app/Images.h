// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pentrix::app
{
// The artwork compiled into the executable, as complete PNG files, and the backdrop made from it
// (see RunLengthImage).
class Images
{
public:
    static const char* back_png;
    static const int back_pngSize;
    static const char* active_png;
    static const int active_pngSize;
    static const char* inactive_png;
    static const int inactive_pngSize;
    static const char* backdrop_rle;
    static const int backdrop_rleSize;
};
} // namespace pentrix::app
