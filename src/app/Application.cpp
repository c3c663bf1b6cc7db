// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "MainPanel.h"
#include "StartupPreload.h"

#include <ProjectInfo.h>

namespace pentrix::app
{
EditorApplication::EditorApplication() : preload(std::make_unique<StartupPreload>()) {}

EditorApplication::~EditorApplication() = default;

const juce::String EditorApplication::getApplicationName()
{
    return ProjectInfo::projectName;
}

const juce::String EditorApplication::getApplicationVersion()
{
    return ProjectInfo::versionString;
}

bool EditorApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void EditorApplication::initialise(const juce::String&)
{
    lookAndFeel = std::make_unique<PreloadedLookAndFeel>(*preload);
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
}

void EditorApplication::shutdown()
{
    // The panel writes the recovery file as it goes: a few kilobytes, and no question asked.
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel = nullptr;
    // What was not used goes before the framework shuts down.
    preload = nullptr;
}

void EditorApplication::anotherInstanceStarted(const juce::String&) {}

void EditorApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
EditorApplication::MainWindow::MainWindow(const juce::String& name)
    : DocumentWindow(name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new MainPanel(), true);
    setTopLeftPosition(20, 60);
    // Showing the window lays out and paints text.
    if (auto* preloaded = dynamic_cast<PreloadedLookAndFeel*>(&getLookAndFeel()))
        preloaded->getPreload().collect();
    setVisible(true);
    juce::MessageManager::callAsync(
        [safeThis = juce::Component::SafePointer<MainWindow>(this)]
        {
            if (safeThis != nullptr)
                safeThis->tooltipWindow = std::make_unique<juce::TooltipWindow>(safeThis->getContentComponent());
        });
}

EditorApplication::MainWindow::~MainWindow() = default;

void EditorApplication::MainWindow::focusGained(FocusChangeType)
{
    // The keyboard's commands are the panel's: the window hands the focus it gains on to it.
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

void EditorApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
} // namespace pentrix::app
