// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DurableFiles.h"
#include "KeptWork.h"

#include <memory>
#include <optional>
#include <vector>

namespace pentrix::core::KeptWork
{
/** The bytes of a kept-work file: its sets, as preset elements under "SET" elements. */
juce::MemoryBlock writeSets(const std::vector<Set>& sets);

/** What reading a kept-work file found. A file that cannot be read (no permission, an I/O error,
    not a regular file) is not damaged: only one that was read and is not a kept-work file is. */
struct Reading
{
    enum class Outcome
    {
        missing,
        read,
        unreadable,
        damaged
    };

    Outcome outcome = Outcome::missing;
    std::vector<Set> sets;
    /** Why it is unreadable or damaged. */
    juce::String reason;
};

/** Reads a kept-work file with the hardened parser and limits of its own. */
Reading readFile(const juce::File& file);
/** The same, of bytes in memory. */
Reading parseSets(const void* data, std::size_t size);

/** The folder where editors keep their work. Each running editor writes a file of its own, under a
    lock of its own that dies with its process, so no editor overwrites, offers or removes another
    live editor's work. Blocking file work: never on the message thread. */
class Folder
{
public:
    /** Takes a new session's lock in `folder`, made if need be, and the session's number from the
        folder's counter. `legacy` is the single recovery file that earlier versions kept, offered
        once like a session's. */
    Folder(const juce::File& folder, const juce::File& legacy);
    /** The lock goes; the files stay as they are, as after a crash. */
    ~Folder();

    /** False when the folder cannot be written: nothing is kept then. */
    bool canKeep() const { return lock != nullptr && lock->isHeld(); }
    /** Tries again to make the folder and take the lock; true when it can keep now. */
    bool retry();
    /** Why the folder cannot be written ("The disk is read-only."), or nothing. */
    juce::String whyNotKept() const;
    /** This session's number in the folder's counter; 0 when the counter could not be taken. */
    juce::int64 getSessionNumber() const { return sessionNumber; }

    /** What editors that ended and earlier versions left, newest first. Their temporary files go
        now; their files go once this session's file holds the sets and has been read back whole.
        Damaged files are set aside, never offered; files that cannot be read stay where they are,
        and getProblems() names them. */
    std::vector<Set> takeLeftovers();
    /** What takeLeftovers() could not read or lock, one sentence each. */
    const juce::StringArray& getProblems() const { return problems; }

    /** This session's file holds these sets from now on, read back whole; there is no file while
        there are none. A failure's message is its cause alone: the folder is known. */
    juce::Result write(const std::vector<Set>& sets);

    /** Moves this session's file and the files taken in from ended ones to the trash, or, with
        `deleteWithoutTrash`, deletes them; the locks of ended sessions go. Stops at the first
        failure, whose reason it gives; how many went is in `moved`. */
    juce::Result dropFiles(bool deleteWithoutTrash, int& moved);

    /** A clean end: the lock file goes; this session's file stays while it holds sets. */
    void finish();

    juce::File getFile() const { return folder.getChildFile(id + ".xml"); }
    const juce::File& getFolder() const { return folder; }

private:
    struct Ended
    {
        std::unique_ptr<DurableFiles::FileLock> lock;
        juce::File lockFile, keptFile;
    };

    void takeLock();
    juce::int64 takeSessionNumber() const;
    /** One ended session's file; a damaged one is set aside, and a problem is noted. */
    Reading readEnded(const juce::File& file);

    juce::File folder, legacy;
    juce::String id;
    std::unique_ptr<DurableFiles::FileLock> lock;
    juce::String lockProblem;
    juce::int64 sessionNumber = 0;
    // Leftovers taken in, whose files go once this session's file holds them.
    std::vector<Ended> ended;
    juce::StringArray problems;
};
} // namespace pentrix::core::KeptWork
