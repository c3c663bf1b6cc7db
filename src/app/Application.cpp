// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "MainComponent.h"
#include "StartupPreload.h"

#include <ProjectInfo.h>

velmoMidiAppApplication::velmoMidiAppApplication()
{
    StartupPreload::start();
}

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
    lookAndFeel = std::make_unique<PreloadedLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
}

void velmoMidiAppApplication::shutdown()
{
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel = nullptr;
    StartupPreload::discard();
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
    StartupPreload::collect();
    setVisible(true);
}

velmoMidiAppApplication::MainWindow::~MainWindow() = default;

void velmoMidiAppApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
