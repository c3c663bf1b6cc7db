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

/** The sets of a kept-work file, or nothing when it is missing or damaged; `damaged` says which. */
std::optional<std::vector<Set>> readSets(const juce::File& file, bool& damaged);

/** The folder where editors keep their work. Each running editor writes a file of its own, under a
    lock of its own that dies with its process, so no editor overwrites, offers or removes another
    live editor's work. Blocking file work: never on the message thread. */
class Folder
{
public:
    /** Takes a new session's lock in `folder`, made if need be. `legacy` is the single recovery
        file that earlier versions kept, offered once like a session's. */
    Folder(const juce::File& folder, const juce::File& legacy);
    /** The lock goes; the files stay as they are, as after a crash. */
    ~Folder();

    /** False when the folder cannot be written: nothing is kept then. */
    bool canKeep() const { return lock != nullptr && lock->isHeld(); }

    /** What editors that ended and earlier versions left, newest first. Their temporary files go
        now; their files go once this session's file holds the sets (the next write()). Damaged
        files are set aside, never offered. */
    std::vector<Set> takeLeftovers();

    /** This session's file holds these sets from now on; there is no file while there are none. */
    juce::Result write(const std::vector<Set>& sets);

    /** A clean end: the lock file goes; this session's file stays while it holds sets. */
    void finish();

    juce::File getFile() const { return folder.getChildFile(id + ".xml"); }

private:
    struct Ended
    {
        std::unique_ptr<DurableFiles::FileLock> lock;
        juce::File lockFile, keptFile;
    };

    juce::File folder, legacy;
    juce::String id;
    std::unique_ptr<DurableFiles::FileLock> lock;
    // Leftovers taken in, whose files go once this session's file holds them.
    std::vector<Ended> ended;
};
} // namespace pentrix::core::KeptWork
