// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetRecovery.h"

PresetRecovery::PresetRecovery(juce::Component& panelToUse, TableDemoComponent& tableToUse, PanelNotice& noticeToUse,
                               juce::File fileToUse, int delayMillis)
    : panel(panelToUse), table(tableToUse), notice(noticeToUse), file(std::move(fileToUse)), delay(delayMillis)
{
    panel.addMouseListener(this, true);
    writer = std::thread([this] { run(); });
}

PresetRecovery::~PresetRecovery()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    writer.join();
    if (pending)
        perform(*pending);

    cancelPendingUpdate();
    panel.removeMouseListener(this);
}

juce::KeyPress PresetRecovery::restoreKey()
{
    return juce::KeyPress('o', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

void PresetRecovery::storeChanged()
{
    const auto& store = table.getStore();
    Job job;
    if (store.hasUnsavedPresets())
        job = store.getPresets();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pending = std::move(job);
    }
    wake.notify_all();
}

bool PresetRecovery::keyPressed(const juce::KeyPress& key)
{
    if (!(key == restoreKey()))
        return false;

    if (kept)
    {
        notice.hide();
        table.loadKeptPresets(*kept);
        kept.reset();
    }
    return true;
}

bool PresetRecovery::waitUntilIdle(int millis)
{
    std::unique_lock<std::mutex> lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(millis), [this] { return !reading && !busy && !pending; });
}

void PresetRecovery::run()
{
    // Read before anything is written over it.
    auto earlier = RecoveryFile::read(file);
    const bool found = earlier.has_value();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        read = std::move(earlier);
        reading = false;
    }
    idle.notify_all();
    // Posted under no lock of ours: the framework takes its own.
    if (found)
        triggerAsyncUpdate();

    std::unique_lock<std::mutex> lock(mutex);

    for (;;)
    {
        wake.wait(lock, [this] { return stopping || pending.has_value(); });
        // Edits come in bursts: one write for the burst, well within two seconds of its start.
        wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopping; });
        if (stopping)
            return;

        const auto job = std::move(*pending);
        pending.reset();
        busy = true;
        lock.unlock();
        perform(job);
        lock.lock();
        busy = false;
        idle.notify_all();
    }
}

void PresetRecovery::perform(const Job& job) const
{
    // A folder that cannot be written loses the safety net, not the editor's work: no box.
    if (job)
        RecoveryFile::write(*job, file);
    else if (file.existsAsFile())
        file.deleteFile();
}

void PresetRecovery::handleAsyncUpdate()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        kept = std::move(read);
        read.reset();
    }
    if (kept)
        notice.show("Presets from the last session, never saved, were kept: " +
                        juce::String("Ctrl+Shift+O brings them back."),
                    noticeMillis);
}

void PresetRecovery::mouseDown(const juce::MouseEvent&)
{
    if (kept)
        notice.hide();
}
