// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PanelNotice.h"
#include "RecoveryFile.h"
#include "TableWidgets.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

/** Keeps the presets in the recovery file while they are in no file, on the module or the
    defaults, so that a quit or a crash loses at most the last second or two of edits.

    The message thread only copies the records and hands them over; a writer thread of its own
    waits a moment for more changes, then writes the file (or removes it) under no lock of ours.
    At start the same thread reads what an earlier run kept; the panel then shows a notice naming
    the key that brings those presets back as one undo step. The notice goes at the first click
    on the panel or after 20 seconds. A damaged file is set aside and a folder that cannot be
    written is passed over: neither is worth a box. */
class PresetRecovery : private juce::MouseListener, private juce::AsyncUpdater
{
public:
    static constexpr int noticeMillis = 20000;

    PresetRecovery(juce::Component& panel, TableDemoComponent& table, PanelNotice& notice,
                   juce::File file = RecoveryFile::defaultLocation(), int delayMillis = 1000);
    /** Does what is still to do at once: the quit writes the last presets. */
    ~PresetRecovery() override;

    static juce::KeyPress restoreKey();

    /** Message thread, after the values or what the module holds may have changed. */
    void storeChanged();
    /** True when the key was the restore key. */
    bool keyPressed(const juce::KeyPress& key);
    /** Message thread: the presets an earlier run kept, once they have been read. */
    const std::optional<juce::Array<Preset>>& getKeptPresets() const { return kept; }

    /** Waits until the writer has done everything asked of it so far; false after `millis`. */
    bool waitUntilIdle(int millis);

private:
    // Presets to write, or nothing to remove the file.
    using Job = std::optional<juce::Array<Preset>>;

    void run();
    void perform(const Job& job) const;
    void handleAsyncUpdate() override;
    void mouseDown(const juce::MouseEvent&) override;

    juce::Component& panel;
    TableDemoComponent& table;
    PanelNotice& notice;
    const juce::File file;
    const int delay;

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::optional<Job> pending;
    std::optional<juce::Array<Preset>> read;
    bool reading = true, busy = false, stopping = false;
    std::optional<juce::Array<Preset>> kept;
    std::thread writer;
};
