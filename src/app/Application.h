// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartupPreload.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
class EditorApplication : public juce::JUCEApplication
{
public:
    EditorApplication();
    ~EditorApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow(const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    private:
        // Shows the buttons' tooltips, which name their keys. Made once the window is up: its timer
        // and mouse polling have no part in the first paint.
        std::unique_ptr<juce::TooltipWindow> tooltipWindow;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

private:
    std::unique_ptr<StartupPreload> preload;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace pentrix::app
