// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Presets.h"

#include <optional>

// The single recovery file that earlier versions kept: presets that were in no file, on the module
// or the defaults when the editor last ran, as a preset file of their own. Now only read, once,
// and taken in with the kept work (KeptWorkFolder.h).
namespace pentrix::core::RecoveryFile
{
/** "recovery.xml" in the editor's folder under $PENTRIX_DATA_HOME when set, else under
    $XDG_DATA_HOME (~/.local/share when unset), or under %APPDATA% on Windows. */
juce::File defaultLocation();

/** The folder beside it where editors keep their work now. */
juce::File keptWorkFolder();

/** Writes the presets as a preset file, making the folder if need be; replaced atomically. */
juce::Result write(const juce::Array<Preset>& presets, const juce::File& file);

/** The presets a recovery file keeps, or nothing. A file that is not a complete preset file is set
    aside under "<file>.damaged" (or "-2" and on, never over an earlier copy) so that it is not
    offered again; when that fails it stays where it is, not offered either. A file that cannot be
    read stays where it is, and `unreadable` says why. */
std::optional<juce::Array<Preset>> read(const juce::File& file, juce::String& unreadable);
} // namespace pentrix::core::RecoveryFile
