// Starts as the editor does, opens one window, paints it once, prints the moment it was painted
// (steady clock, nanoseconds) and quits. Built twice: with the editor's own window, and with a
// bare window of the same size, which is what the framework alone costs.

#if PENTRIX_PROBE_EDITOR
#include "Application.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{
const juce::String windowName {"Pentrix_MidiConfig"};

#if !PENTRIX_PROBE_EDITOR
// Built as the editor's window is, with content that paints nothing of its own.
class BareWindow : public juce::DocumentWindow
{
public:
    BareWindow() : DocumentWindow(windowName, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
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
#endif

class StartupProbe : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return windowName; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
#if PENTRIX_PROBE_EDITOR
        window = std::make_unique<velmoMidiAppApplication::MainWindow>(windowName);
#else
        window = std::make_unique<BareWindow>();
#endif
        if (auto* peer = window->getPeer())
            peer->performAnyPendingRepaintsNow();

        const auto painted = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("painted-at-ns %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(painted).count()));
        std::fflush(stdout);
        quit();
    }

    void shutdown() override
    {
        window = nullptr;
    }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION(StartupProbe)
