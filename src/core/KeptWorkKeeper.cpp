// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptWorkKeeper.h"

namespace pentrix::core::KeptWork
{
Keeper::Keeper(const juce::File& folderToUse, const juce::File& legacyFile, int delayMillis,
               std::function<void()> toldToUse, Clock clockToUse)
    : folderFile(folderToUse), legacy(legacyFile), delay(delayMillis), told(std::move(toldToUse)),
      clock(std::move(clockToUse))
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
    hand({run, presets, holds, broughtBack, false, false});
}

void Keeper::dropAllBut(int run, bool deleteWithoutTrash)
{
    hand({run, {}, {}, {}, true, deleteWithoutTrash});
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

bool Keeper::hasReadLeftovers()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return !reading;
}

std::vector<Set> Keeper::getKeptSets()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return sets.getSets();
}

Keeper::Status Keeper::getStatus()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return status;
}

std::optional<Keeper::DropOutcome> Keeper::takeDropOutcome()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(dropOutcome, std::nullopt);
}

bool Keeper::waitUntilIdle(int millis)
{
    std::unique_lock<std::mutex> lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(millis),
                         [this] { return !reading && !busy && pending.empty(); });
}

void Keeper::setStatus(const std::function<void(Status&)>& change)
{
    bool changed = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto next = status;
        change(next);
        changed = next != status;
        status = next;
    }
    // Called under no lock of ours: the framework takes its own to post.
    if (changed && told != nullptr)
        told();
}

void Keeper::run()
{
    // Read before anything is written: the leftovers join this session's file at its first write.
    folder = std::make_unique<Folder>(folderFile, legacy);
    auto earlier = folder->takeLeftovers();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Above every set read, whatever the counter says: a folder whose counter was lost still
        // puts this session last.
        juce::int64 highest = 0;
        for (const auto& set : earlier)
            highest = juce::jmax(highest, set.session);
        sets.setSession(juce::jmax(folder->getSessionNumber(), highest + 1));
        sets.add(earlier);
        leftovers = sets.getSets();
        status.problems = folder->getProblems();
        status.notKept = folder->whyNotKept();
    }
    if (!earlier.empty())
        write();
    Status read;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        reading = false;
        read = status;
    }
    idle.notify_all();
    if ((!earlier.empty() || read != Status {}) && told != nullptr)
        told();

    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // Edits come in bursts: one write for the burst, well within two seconds of its start.
        // Work that could not be written is tried again now and then, with no change to wait for.
        if (status.notKept.isEmpty())
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
        else
            wake.wait_for(lock, std::chrono::milliseconds(retryMillis),
                          [this] { return stopping || !pending.empty(); });
        wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopping; });
        if (stopping)
            return;

        auto changes = std::exchange(pending, {});
        busy = true;
        lock.unlock();
        for (const auto& change : changes)
            apply(change);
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
        drop(change);
        return;
    }
    const auto now = clock != nullptr ? clock() : juce::Time::currentTimeMillis();
    const std::lock_guard<std::mutex> lock(mutex);
    if (change.broughtBack.isNotEmpty())
        sets.takeOver(change.run, change.broughtBack);
    sets.keep(change.run, change.presets, now);
    sets.dropSettled(change.holds);
}

void Keeper::drop(const Change& change)
{
    DropOutcome outcome;
    if (!change.deleteWithoutTrash && !DurableFiles::hasTrash())
        outcome.kind = DropOutcome::Kind::noTrash;
    else if (const auto dropped = folder->dropFiles(change.deleteWithoutTrash, outcome.files); dropped.failed())
    {
        // The sets stay, and the next write puts back whatever of them went with a moved file.
        outcome.kind = DropOutcome::Kind::failed;
        outcome.reason = dropped.getErrorMessage();
    }
    else
    {
        outcome.kind = change.deleteWithoutTrash ? DropOutcome::Kind::deleted : DropOutcome::Kind::trashed;
        const std::lock_guard<std::mutex> lock(mutex);
        sets.dropAllBut(change.run);
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        dropOutcome = outcome;
    }
    if (told != nullptr)
        told();
}

void Keeper::write()
{
    std::vector<Set> toWrite;
    bool atLimit = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        toWrite = sets.getSets();
        // The bound thins this session's older runs, never an earlier session's sets.
        if (!toWrite.empty())
        {
            const auto size = writeSets(toWrite).getSize();
            const auto perSet = size / toWrite.size() + 1;
            atLimit = size > maxKeptBytes;
            while (toWrite.size() * perSet > maxKeptBytes && sets.thinOldestOfThisSession())
                toWrite = sets.getSets();
        }
    }
    const auto written = folder->write(toWrite);
    setStatus(
        [&](Status& next)
        {
            next.notKept = written.failed() ? written.getErrorMessage() : juce::String();
            next.atLimit = atLimit;
        });
}
} // namespace pentrix::core::KeptWork
