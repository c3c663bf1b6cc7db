// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>

namespace screenshot
{
/** Writes `image` as a PNG to `target`, replacing it; 0, or 1 with a message. */
inline int writePng(const juce::Image& image, const juce::File& target)
{
    target.deleteFile();
    juce::FileOutputStream out(target);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

inline juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

/** A screenshot program's main: `name FILE.png`, with the framework's GUI up while `render` runs. */
inline int run(int argc, char** argv, const char* name, const std::function<int(const juce::File&)>& render)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << name << " FILE.png\n";
        return 2;
    }
    // As in the test runner: windows get JUCE's X error handling, as in an application.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    return render(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
}
} // namespace screenshot
