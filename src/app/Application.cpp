#include "Application.h"

#include "MainComponent.h"

#include <ProjectInfo.h>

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
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
}

void velmoMidiAppApplication::shutdown()
{
    mainWindow = nullptr;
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
    setVisible(true);
}

velmoMidiAppApplication::MainWindow::~MainWindow() = default;

void velmoMidiAppApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
