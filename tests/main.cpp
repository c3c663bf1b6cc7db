// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // Windows are created as the application creates them: with JUCE's X error handling and
    // threaded Xlib, which it sets up only for a process it regards as an application.
    juce::JUCEApplicationBase::createInstance = &noApplication;

#if JUCE_LINUX
    // JUCE loads the X libraries at run time and unloads them at exit; holding them keeps their
    // own allocations attributable, so the leak checker can tell them from ours.
    for (auto* library :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrandr.so.2", "libXrender.so.1"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL);
#endif

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
