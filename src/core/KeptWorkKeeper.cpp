// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptWorkKeeper.h"

namespace pentrix::core::KeptWork
{
Keeper::Keeper(const juce::File& folderToUse, const juce::File& legacyFile, int delayMillis,
               std::function<void()> whenLeftoversRead)
    : folderFile(folderToUse), legacy(legacyFile), delay(delayMillis), leftoversRead(std::move(whenLeftoversRead))
{
    thread = std::thread([this] { run(); });
}

Keeper::~Keeper()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();

    if (!pending.empty())
    {
        for (const auto& change : pending)
            apply(change);
        pending.clear();
        write();
    }
    folder->finish();
}

void Keeper::presetsChanged(int run, const juce::Array<Preset>& presets, const Holds& holds,
                            const juce::String& broughtBack)
{
    hand({run, presets, holds, broughtBack, false});
}

void Keeper::dropAllBut(int run)
{
    hand({run, {}, {}, {}, true});
}

void Keeper::hand(Change change)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // A burst of changes in one run is one write; a change of run is never passed over, since
        // the run that ends keeps its last state.
        const bool plain = change.broughtBack.isEmpty() && !change.dropOthers;
        if (plain && !pending.empty() && pending.back().run == change.run && pending.back().broughtBack.isEmpty() &&
            !pending.back().dropOthers)
            pending.back() = std::move(change);
        else
            pending.push_back(std::move(change));
    }
    wake.notify_all();
}

std::vector<Set> Keeper::takeLeftovers()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(leftovers, {});
}

std::vector<Set> Keeper::getKeptSets()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return sets.getSets();
}

bool Keeper::waitUntilIdle(int millis)
{
    std::unique_lock<std::mutex> lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(millis),
                         [this] { return !reading && !busy && pending.empty(); });
}

void Keeper::run()
{
    // Read before anything is written: the leftovers join this session's file at its first write.
    folder = std::make_unique<Folder>(folderFile, legacy);
    auto earlier = folder->takeLeftovers();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        sets.add(earlier);
        leftovers = sets.getSets();
    }
    if (!earlier.empty())
        write();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        reading = false;
    }
    idle.notify_all();
    // Called under no lock of ours: the framework takes its own to post.
    if (!earlier.empty() && leftoversRead != nullptr)
        leftoversRead();

    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        wake.wait(lock, [this] { return stopping || !pending.empty(); });
        // Edits come in bursts: one write for the burst, well within two seconds of its start.
        wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopping; });
        if (stopping)
            return;

        auto changes = std::exchange(pending, {});
        for (const auto& change : changes)
            apply(change);
        busy = true;
        lock.unlock();
        write();
        lock.lock();
        busy = false;
        idle.notify_all();
    }
}

void Keeper::apply(const Change& change)
{
    if (change.dropOthers)
    {
        sets.dropAllBut(change.run);
        return;
    }
    if (change.broughtBack.isNotEmpty())
        sets.takeOver(change.run, change.broughtBack);
    sets.keep(change.run, change.presets, juce::Time::currentTimeMillis());
    sets.dropSettled(change.holds);
}

void Keeper::write()
{
    std::vector<Set> toWrite;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        toWrite = sets.getSets();
    }
    // A folder that cannot be written loses the safety net, not the editor's work: no box.
    folder->write(toWrite);
}
} // namespace pentrix::core::KeptWork
