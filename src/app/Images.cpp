// SPDX-License-Identifier: GPL-3.0-or-later
#include "Images.h"

#include <PentrixBinaryData.h>

namespace pentrix::app
{
// Points each Images member at its data in PentrixBinaryData. The bytes are not copied, and each
// pointer has to be used with the size that stands beside it.
const char* Images::back_png = PentrixBinaryData::back_png;
const int Images::back_pngSize = PentrixBinaryData::back_pngSize;
const char* Images::active_png = PentrixBinaryData::active_png;
const int Images::active_pngSize = PentrixBinaryData::active_pngSize;
const char* Images::inactive_png = PentrixBinaryData::inactive_png;
const int Images::inactive_pngSize = PentrixBinaryData::inactive_pngSize;
const char* Images::backdrop_rle = PentrixBinaryData::backdrop_rle;
const int Images::backdrop_rleSize = PentrixBinaryData::backdrop_rleSize;
} // namespace pentrix::app
