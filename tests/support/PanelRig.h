// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MainPanel.h"
#include "MessageLoop.h"
#include "PanelLayout.h"
#include "RecordedMessages.h"
#include "ScratchFolder.h"
#include "VirtualModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The tests name the panel's places and colours as the scripts do.
namespace PanelLayout = pentrix::app::PanelLayout;

/** Preset-file dialogs that answer from a script: no window, and a test decides what the user picks. */
class ScriptedFileDialogs : public pentrix::app::PresetFileDialogs
{
public:
    struct Script
    {
        juce::File fileToSave; // an empty File: the user cancels
        juce::File fileToOpen;
        /** Runs once, while the next dialog is up, as the user would act behind a modal dialog. */
        std::function<void()> whileOpen;
        int saveDialogsOpened = 0;
        int openDialogsOpened = 0;
    };

    explicit ScriptedFileDialogs(std::shared_ptr<Script> scriptToUse) : script(std::move(scriptToUse)) {}

    juce::File chooseFileToSave() override { return showDialog(script->saveDialogsOpened, script->fileToSave); }
    juce::File chooseFileToOpen() override { return showDialog(script->openDialogsOpened, script->fileToOpen); }

private:
    juce::File showDialog(int& opened, const juce::File& answer);

    std::shared_ptr<Script> script;
};

/** Ends the process with a message if it is still armed after `limit`, so that a deadlock fails the
    run at once instead of hanging it. */
class Watchdog
{
public:
    Watchdog(const char* what, std::chrono::seconds limit);
    ~Watchdog();

private:
    std::mutex mutex;
    std::condition_variable disarmed;
    bool done = false;
    std::thread thread;
};

/** The whole editor panel on a virtual MIDI bus, with a simulated module behind "Pentrix Out" that
    answers on "Pentrix In". The panel is torn down before the module and the bus. */
class PanelRig
{
public:
    using Bytes = VirtualMidiBus::Bytes;
    using Millis = std::chrono::milliseconds;

    // Port names, in list order: item id 1 first.
    static inline const juce::String moduleIn {"Pentrix In"}, otherIn {"Keyboard In"}, thirdIn {"Pad In"};
    static inline const juce::String moduleOut {"Pentrix Out"}, otherOut {"Synth Out"}, brokenOut {"Broken Out"};
    enum InputId
    {
        moduleInId = 1,
        otherInId,
        thirdInId
    };
    enum OutputId
    {
        moduleOutId = 1,
        otherOutId,
        brokenOutId
    };

    explicit PanelRig(
        const juce::Array<pentrix::core::Preset>& modulePresets = pentrix::sim::SimulatedModule::defaultPresets());
    ~PanelRig();

    // Driving the panel as a user does, through its lists and buttons.
    void chooseInput(int itemId);
    void chooseOutput(int itemId);
    /** Clicks and runs the message loop until the click has been handled. */
    void click(const juce::String& componentName);
    void clickPreset(int number);
    juce::Button& commandButton(const juce::String& componentName);
    pentrix::app::PresetButton& presetButton(int number);
    /** Picks `value` in a Ch (column 2) or CC (column 3) cell of the table, as a user would. */
    void editCell(int columnId, int row, int value);

    /** Brings the panel's window to the front, as the one a user types into is, and lets the window
        system's word that it has the keyboard arrive now. That word gives the focus back to the
        control that had it last; handled later, in the middle of a test, it would undo a focus
        change the test made. */
    void bringToFront();
    /** Runs the message loop until the bus has delivered everything, the panel has handled it and
        the module's answers to what the panel sent in turn are handled too. */
    bool settle(Millis timeout = Millis(5000));
    /** Runs the message loop until everything posted to it so far has been handled. */
    static bool handlePendingMessages(Millis timeout = Millis(5000));

    // What can be seen.
    std::vector<Bytes> sentTo(const juce::String& output) const { return bus.getSent(output); }
    juce::StringArray namesSentTo(const juce::String& output) const;
    /** True when the badge area of a snapshot of the panel shows `colour` at both ends of the bar. */
    bool badgeShows(juce::uint32 colour) const;
    /** The preset shown, read from the table's cells: buttonNumber, Ch and CC per row. */
    pentrix::core::Preset presetShown() const;
    const juce::Array<pentrix::core::Preset>& presetsStored() const { return panel->getPresetStore().getPresets(); }

    // A deadlock between the MIDI thread and the message thread ends the run with a message.
    Watchdog watchdog {"a test of the panel", std::chrono::seconds(100)};
    VirtualMidiBus bus;
    VirtualModule module;
    std::shared_ptr<ScriptedFileDialogs::Script> dialogs;
    /** The warnings the panel gave the user. */
    std::shared_ptr<RecordedMessages::Record> messages;
    std::unique_ptr<pentrix::app::MainPanel> panel;
};

using PanelLayout::activeGreen;
using PanelLayout::inactiveRed;

/** Nine presets of random values within 1..16, which both cell editors offer. */
juce::Array<pentrix::core::Preset> randomPresets(int seed);

/** Equal values in every button of every preset, with the first difference in the message. */
::testing::AssertionResult samePresets(const juce::Array<pentrix::core::Preset>& actual,
                                       const juce::Array<pentrix::core::Preset>& expected);
::testing::AssertionResult samePreset(const pentrix::core::Preset& actual, const pentrix::core::Preset& expected);
