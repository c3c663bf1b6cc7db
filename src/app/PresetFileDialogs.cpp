// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFileDialogs.h"

namespace pentrix::app
{
namespace
{
juce::FileChooser makeChooser(const juce::String& title)
{
    // Both kinds of preset file: XML, and SysEx as MIDI librarians keep it.
    return juce::FileChooser(title, juce::File::getCurrentWorkingDirectory(), "*.xml;*.syx", true, false);
}
} // namespace

juce::File NativePresetFileDialogs::chooseFileToSave()
{
    auto chooser = makeChooser("Save to file...");
    return chooser.browseForFileToSave(true) ? chooser.getResult() : juce::File();
}

juce::File NativePresetFileDialogs::chooseFileToOpen()
{
    auto chooser = makeChooser("Load a file...");
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}
} // namespace pentrix::app
