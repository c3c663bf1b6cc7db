// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "auxClasses.h"

#include <optional>

// The one thing the editor keeps between runs: presets that were in no file, on the module or the
// defaults when it last ran, as a preset file of their own.
namespace RecoveryFile
{
/** "recovery.xml" in the editor's folder under $PENTRIX_DATA_HOME when set, else under
    $XDG_DATA_HOME (~/.local/share when unset), or under %APPDATA% on Windows. */
juce::File defaultLocation();

/** Writes the presets as a preset file, making the folder if need be; replaced atomically. */
juce::Result write(const juce::Array<Preset>& presets, const juce::File& file);

/** The presets a recovery file keeps, or nothing. A file that is not a complete preset file is set
    aside under the name "<file>.damaged" so that it is not offered again. */
std::optional<juce::Array<Preset>> read(const juce::File& file);
} // namespace RecoveryFile
