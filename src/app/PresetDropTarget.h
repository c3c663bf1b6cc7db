// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pentrix::app
{
/** The panel's answer to a dragged file: over the panel while a preset file (.xml or .syx) is
    dragged over it, it shows that the panel will take it; a drop loads the file as "load from
    file" does. The panel forwards its FileDragAndDropTarget calls here. */
class PresetDropTarget : public juce::Component
{
public:
    explicit PresetDropTarget(std::function<void(const juce::File&)> loadToUse);

    static bool isPresetFile(const juce::String& path);

    bool isInterestedInFileDrag(const juce::StringArray& files) const;
    void fileDragEnter(const juce::StringArray& files);
    void fileDragExit();
    void filesDropped(const juce::StringArray& files);

    void paint(juce::Graphics& g) override;

private:
    std::function<void(const juce::File&)> load;
};
} // namespace pentrix::app
