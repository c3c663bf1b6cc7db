// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KeptWorkKeeper.h"
#include "PanelNotice.h"
#include "PresetStore.h"
#include "RecoveryFile.h"

#include <memory>
#include <vector>

namespace pentrix::app
{
/** Keeps the user's work (presets made here that are in no file and not on the module) until the
    user takes it back or drops it, whatever comes after: a quit, a crash, the module's dump, a
    load, another editor. KeptWork::Keeper does the files on a thread of its own.

    At start the panel shows a notice with the number of sets that earlier sessions kept and the
    keys: one brings back the newest as one undo step, and pressed again the next older; the other
    drops them, to the desktop's trash. The notice goes at the first click on the panel or after 20
    seconds. While the work cannot be kept, or a kept file cannot be read, a standing notice says
    so until it is over; a damaged file is set aside without a word. */
class PresetRecovery : private juce::MouseListener, private juce::AsyncUpdater, private core::PresetStore::Listener
{
public:
    static constexpr int noticeMillis = 20000;
    /** How long a drop's outcome shows. */
    static constexpr int dropNoticeMillis = 15000;

    /** How long the keeper waits after a change before it writes, so that a burst is one write. */
    static constexpr int writeDelayMillis = 1000;
    static juce::File defaultFolder() { return core::RecoveryFile::defaultLocation().getParentDirectory(); }

    /** `folder` holds the kept work ("kept") and the recovery file of earlier versions. Unless
        `startNow`, nothing is read or written until start(), or until a key or a question needs
        the keeper; the changes made before then are kept all the same. */
    PresetRecovery(juce::Component& panel, core::PresetStore& store, PanelNotice& notice,
                   const juce::File& folder = defaultFolder(), int delayMillis = writeDelayMillis,
                   bool startNow = true);
    /** Does what is still to do at once: the quit writes the last presets. */
    ~PresetRecovery() override;

    /** Message thread. Starts the keeper's thread, which reads what earlier sessions kept; once. */
    void start();

    /** Message thread, after the values or what the module or the files hold may have changed; the
        store's changes call it. */
    void storeChanged();
    /** True when the key was the restore key or the drop key. */
    bool keyPressed(const juce::KeyPress& key);
    /** Message thread: the sets earlier sessions kept, newest first, once read. */
    const std::vector<core::KeptWork::Set>& getOffered() const { return offered; }
    /** The sets this editor keeps now, in its file after the next write. */
    std::vector<core::KeptWork::Set> getKeptSets() { return started().getKeptSets(); }

    /** Waits until the keeper has done everything asked of it so far; false after `millis`. */
    bool waitUntilIdle(int millis) { return started().waitUntilIdle(millis); }

private:
    core::KeptWork::Keeper& started();
    void handleAsyncUpdate() override;
    void offerLeftovers();
    void showStatus(const core::KeptWork::Keeper::Status& status);
    void showDrop(const core::KeptWork::Keeper::DropOutcome& outcome);
    void presetsChanged(core::PresetStore::Change) override { storeChanged(); }
    void mouseDown(const juce::MouseEvent&) override;

    juce::Component& panel;
    core::PresetStore& store;
    PanelNotice& notice;

    std::vector<core::KeptWork::Set> offered;
    std::size_t nextOffered = 0;
    bool leftoversTaken = false;
    // The last drop found no trash: the next drop key deletes.
    bool confirmingDelete = false;
    juce::String bringingBack;
    const juce::File folder;
    const int delayMillis;
    // Whether the store changed before the keeper started: it then hears of the presets at its start.
    bool changedBeforeStart = false;
    std::unique_ptr<core::KeptWork::Keeper> keeper;
};
} // namespace pentrix::app
