// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "MainComponent.h"
#include "StartupPreload.h"

#include <ProjectInfo.h>

velmoMidiAppApplication::velmoMidiAppApplication() : preload(std::make_unique<StartupPreload>()) {}

velmoMidiAppApplication::~velmoMidiAppApplication() = default;

const juce::String velmoMidiAppApplication::getApplicationName()
{
    return ProjectInfo::projectName;
}

const juce::String velmoMidiAppApplication::getApplicationVersion()
{
    return ProjectInfo::versionString;
}

bool velmoMidiAppApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void velmoMidiAppApplication::initialise(const juce::String&)
{
    lookAndFeel = std::make_unique<PreloadedLookAndFeel>(*preload);
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
}

void velmoMidiAppApplication::shutdown()
{
    // The panel writes the recovery file as it goes: a few kilobytes, and no question asked.
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel = nullptr;
    // What was not used goes before the framework shuts down.
    preload = nullptr;
}

void velmoMidiAppApplication::anotherInstanceStarted(const juce::String&) {}

void velmoMidiAppApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
velmoMidiAppApplication::MainWindow::MainWindow(const juce::String& name)
    : DocumentWindow(name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new MainContentComponent(), true);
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

velmoMidiAppApplication::MainWindow::~MainWindow() = default;

void velmoMidiAppApplication::MainWindow::focusGained(FocusChangeType)
{
    // The keyboard's commands are the panel's: the window hands the focus it gains on to it.
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

void velmoMidiAppApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
