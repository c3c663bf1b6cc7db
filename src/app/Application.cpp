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
    // The keyboard's commands are the panel's: the focus the window is given goes straight to the
    // panel's first stop, in one grab, where taking it first and handing it on asks the X server
    // the same questions twice as the window opens.
    setWantsKeyboardFocus(false);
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

std::unique_ptr<juce::ComponentTraverser> EditorApplication::MainWindow::createKeyboardFocusTraverser()
{
    struct ContentDecides : public juce::KeyboardFocusTraverser
    {
        explicit ContentDecides(juce::Component& contentToAsk) : content(contentToAsk) {}

        juce::Component* getDefaultComponent(juce::Component*) override
        {
            if (auto traverser = content.createKeyboardFocusTraverser())
                return traverser->getDefaultComponent(&content);
            return nullptr;
        }

        juce::Component& content;
    };

    if (auto* content = getContentComponent())
        return std::make_unique<ContentDecides>(*content);
    return DocumentWindow::createKeyboardFocusTraverser();
}

void EditorApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
} // namespace pentrix::app
