// SPDX-License-Identifier: GPL-3.0-or-later
// Starts as the editor does, opens one window, paints it once, prints the moment it was painted
// (steady clock, nanoseconds) and quits. Built twice: as the editor's own application, and with a
// bare window of the same size, which is what the framework alone costs.

#if PENTRIX_PROBE_EDITOR
#include "Application.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{
#if PENTRIX_PROBE_EDITOR
using ProbedApplication = pentrix::app::EditorApplication;
#else
// Built as the editor's window is, with content that paints nothing of its own.
class BareWindow : public juce::DocumentWindow
{
public:
    explicit BareWindow(const juce::String& name)
        : DocumentWindow(name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar(true);
        auto* content = new juce::Component();
        content->setSize(600, 650);
        setContentOwned(content, true);
        setTopLeftPosition(20, 60);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class ProbedApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Pentrix_MidiConfig"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override { window = std::make_unique<BareWindow>(getApplicationName()); }
    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<BareWindow> window;
};
#endif

class StartupProbe : public ProbedApplication
{
public:
    void initialise(const juce::String& commandLine) override
    {
        ProbedApplication::initialise(commandLine);
        if (auto* shown = juce::TopLevelWindow::getTopLevelWindow(0))
            if (auto* peer = shown->getPeer())
                peer->performAnyPendingRepaintsNow();

        const auto painted = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("painted-at-ns %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(painted).count()));
        std::fflush(stdout);
        quit();
    }
};
} // namespace

START_JUCE_APPLICATION(StartupProbe)
