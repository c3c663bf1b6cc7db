// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
/** Where the user picks a preset file: the native dialogs in the application, a script in tests. */
class PresetFileDialogs
{
public:
    virtual ~PresetFileDialogs() = default;

    /** Modal. The file to save to, confirmed (with a warning before an existing file is
        overwritten), or an empty File when the user cancels. */
    virtual juce::File chooseFileToSave() = 0;

    /** Modal. The file to load, or an empty File when the user cancels. */
    virtual juce::File chooseFileToOpen() = 0;
};

/** The operating system's dialogs, starting in the current working directory, for preset files
    (.xml and .syx). */
class NativePresetFileDialogs : public PresetFileDialogs
{
public:
    juce::File chooseFileToSave() override;
    juce::File chooseFileToOpen() override;
};
} // namespace pentrix::app
