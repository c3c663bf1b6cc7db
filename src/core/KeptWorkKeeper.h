// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KeptWorkFolder.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pentrix::core::KeptWork
{
/** Keeps this editor's work in its file as it goes, so that a quit, a crash or a power cut loses
    at most the last second or two of it.

    The message thread only copies the presets and what holds them, and hands them over; a thread
    of its own takes in what earlier sessions left, then waits a moment for more changes and
    writes, under no lock of ours. */
class Keeper
{
public:
    /** `leftoversRead` is called on the keeper's thread once what earlier sessions left is read. */
    Keeper(const juce::File& folder, const juce::File& legacy, int delayMillis, std::function<void()> leftoversRead);
    /** A clean end: what is still to do is done at once, then the lock goes. */
    ~Keeper();

    /** Message thread, after a change: the presets, the run of work states they belong to (0 when
        they are not work), what holds them, and the id of the kept set that a restore brought back. */
    void presetsChanged(int run, const juce::Array<Preset>& presets, const Holds& holds,
                        const juce::String& broughtBack = {});
    /** The user drops every kept set but the one of `run`. */
    void dropAllBut(int run);

    /** What earlier sessions left, newest first, once read; empty before and after. */
    std::vector<Set> takeLeftovers();
    /** The sets kept, as the file holds them after the next write. */
    std::vector<Set> getKeptSets();

    /** Waits until everything asked so far is written; false after `millis`. */
    bool waitUntilIdle(int millis);

private:
    struct Change
    {
        int run = 0;
        juce::Array<Preset> presets;
        Holds holds;
        juce::String broughtBack;
        bool dropOthers = false;
    };

    void hand(Change change);
    void run();
    void apply(const Change& change);
    void write();

    const juce::File folderFile, legacy;
    const int delay;
    const std::function<void()> leftoversRead;

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Change> pending;
    std::vector<Set> leftovers;
    bool reading = true, busy = false, stopping = false;
    // The keeper's thread only (and the destructor's, after it), apart from getKeptSets() under the
    // mutex. The folder is opened there too: not even the lock is taken on the message thread.
    SetList sets;
    std::unique_ptr<Folder> folder;
    std::thread thread;
};
} // namespace pentrix::core::KeptWork
