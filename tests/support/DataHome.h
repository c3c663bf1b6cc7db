// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Where panels keep unsaved presets (the recovery file): a folder of the tests' own, never the
// user's, on any system.
namespace datahome
{
inline void setVariable(const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s(name, value.toRawUTF8());
#else
    setenv(name, value.toRawUTF8(), 1);
#endif
}

/** Points PENTRIX_DATA_HOME at `folder`, and XDG_DATA_HOME too, so that a drop's trash is there. */
inline void use(const juce::File& folder)
{
    setVariable("PENTRIX_DATA_HOME", folder.getFullPathName());
    setVariable("XDG_DATA_HOME", folder.getFullPathName());
}
} // namespace datahome
