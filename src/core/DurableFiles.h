// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// What the framework's files do not promise: a replace that survives a power cut, a move that never
// replaces, and a lock between processes that dies with its process. Linux and Windows alike.
namespace pentrix::core::DurableFiles
{
/** A lock on a file that no other holder, in this process or another, gets while this one lives,
    and that the system drops when the process dies. Made if need be; never waits. */
class FileLock
{
public:
    explicit FileLock(const juce::File& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const;

private:
#if JUCE_WINDOWS
    void* handle = nullptr;
#else
    int descriptor = -1;
#endif
};

/** Replaces `target` so that a crash or a power cut leaves either the old file or the new one: the
    bytes go to `temporary` (in the same folder), the file and then the folder are flushed to disk
    around the rename. */
juce::Result replace(const juce::File& target, const juce::File& temporary, const juce::MemoryBlock& bytes);

/** Moves a damaged file to "<name>.damaged", or "<name>.damaged-2" and on when that is taken: an
    earlier copy is never replaced. False leaves the file where it is. */
bool setAside(const juce::File& file);

/** How many copies setAside() makes of one name before it gives up. */
constexpr int maxSetAsideCopies = 100;
} // namespace pentrix::core::DurableFiles
