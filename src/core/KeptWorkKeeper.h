// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KeptWorkFolder.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pentrix::core::KeptWork
{
/** Keeps this editor's work in its file as it goes, so that a quit, a crash or a power cut loses
    at most the last second or two of it.

    The message thread only copies the presets and what holds them, and hands them over; a thread
    of its own takes in what earlier sessions left, then waits a moment for more changes and
    writes, under no lock of ours. While it cannot write, it says so and tries again. */
class Keeper
{
public:
    /** How often a keeper that cannot write tries again, changes or not. */
    static constexpr int retryMillis = 3000;

    /** Milliseconds since 1970, for the times shown with sets; the order never depends on it. */
    using Clock = std::function<juce::int64()>;

    /** `told` is called on the keeper's thread once what earlier sessions left is read, and again
        whenever getStatus() changes or a drop has an outcome. */
    Keeper(const juce::File& folder, const juce::File& legacy, int delayMillis, std::function<void()> told,
           Clock clock = {});
    /** A clean end: what is still to do is done at once, then the lock goes. */
    ~Keeper();

    /** Message thread, after a change: the presets, the run of work states they belong to (0 when
        they are not work), what holds them, and the id of the kept set that a restore brought back. */
    void presetsChanged(int run, const juce::Array<Preset>& presets, const Holds& holds,
                        const juce::String& broughtBack = {});
    /** The user drops every kept set but the one of `run`: their files go to the trash, or, with
        `deleteWithoutTrash`, are deleted. Where there is no trash nothing happens without it, and
        the outcome asks. */
    void dropAllBut(int run, bool deleteWithoutTrash = false);

    /** What earlier sessions left, newest first, once read; empty before and after. */
    std::vector<Set> takeLeftovers();
    /** Whether what earlier sessions left has been read. */
    bool hasReadLeftovers();
    /** The sets kept, as the file holds them after the next write. */
    std::vector<Set> getKeptSets();

    /** Whether the safety net is on, and what it could not do. */
    struct Status
    {
        /** Why the work is not being kept in the folder now ("No space left on the disk."), or nothing. */
        juce::String notKept;
        /** Files of earlier sessions that could not be read or locked, one sentence each. */
        juce::StringArray problems;
        /** The kept work reached maxKeptBytes: this session's older runs are thinned out. */
        bool atLimit = false;

        bool operator==(const Status& other) const
        {
            return notKept == other.notKept && problems == other.problems && atLimit == other.atLimit;
        }
        bool operator!=(const Status& other) const { return !(*this == other); }
    };
    Status getStatus();

    /** What the last drop did. */
    struct DropOutcome
    {
        enum class Kind
        {
            trashed,
            deleted,
            noTrash,
            failed
        };
        Kind kind = Kind::trashed;
        /** Files moved or deleted. */
        int files = 0;
        juce::String reason;
    };
    /** The outcome of the last drop, once. */
    std::optional<DropOutcome> takeDropOutcome();

    /** The folder of the kept work. */
    const juce::File& getFolder() const { return folderFile; }

    /** Waits until everything asked so far is written; false after `millis`. */
    bool waitUntilIdle(int millis);

private:
    struct Change
    {
        int run = 0;
        juce::Array<Preset> presets;
        Holds holds;
        juce::String broughtBack;
        bool dropOthers = false, deleteWithoutTrash = false;
    };

    void hand(Change change);
    void run();
    void apply(const Change& change);
    void drop(const Change& change);
    void write();
    void setStatus(const std::function<void(Status&)>& change);

    const juce::File folderFile, legacy;
    const int delay;
    const std::function<void()> told;
    const Clock clock;

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Change> pending;
    std::vector<Set> leftovers;
    bool reading = true, busy = false, stopping = false;
    Status status;
    std::optional<DropOutcome> dropOutcome;
    // Changed by the keeper's thread only (and the destructor's, after it), under the mutex, which
    // getKeptSets() takes too. The folder is the keeper's thread's alone: not even the lock is
    // taken on the message thread.
    SetList sets;
    std::unique_ptr<Folder> folder;
    std::thread thread;
};
} // namespace pentrix::core::KeptWork
