// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What the framework's files do not promise: a replace that survives a power cut and reports every
// failure, a move that never replaces, a lock between processes that dies with its process, and
// the desktop's trash. Linux and Windows alike.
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
    /** Another holder has it: the one case that says nothing is wrong with the file. */
    bool isBusy() const { return !isHeld() && problem.isEmpty(); }
    /** Why the file could not be opened or locked, when that is not another holder. */
    const juce::String& getProblem() const { return problem; }

private:
#if JUCE_WINDOWS
    void* handle = nullptr;
#else
    int descriptor = -1;
#endif
    juce::String problem;
};

/** The system calls a replace makes, one by one, so that each can be made to fail. Each returns 0
    or an errno value (ENOSPC, EDQUOT, EIO...; the Windows calls' errors are mapped to them). */
struct Steps
{
    /** Makes the file, which must not exist, for writing. */
    int (*create)(const juce::File& file, std::intptr_t& handle);
    /** Writes at most `size` bytes; `written` says how many went. */
    int (*write)(std::intptr_t handle, const void* data, std::size_t size, std::size_t& written);
    /** Brings what was written to the disk. */
    int (*sync)(std::intptr_t handle);
    int (*close)(std::intptr_t handle);
    /** Replaces `to` with `from`. */
    int (*rename)(const juce::File& from, const juce::File& to);
    /** Brings the folder's names to the disk (nothing to do where the rename does it). */
    int (*syncFolder)(const juce::File& folder);
};

/** The system's own. */
const Steps& systemSteps();

/** What an errno value means to a user: "No space left on the disk." and so on. */
juce::String describe(int error);

/** Replaces `target` so that a crash or a power cut leaves either the old file or the new one, and
    any failure leaves the old file whole and no temporary: every byte is written (a short write
    is a failure), the temporary (in the same folder) is flushed to the disk, renamed over the
    target, and the folder is flushed. The reason of a failure names the file and the cause. */
juce::Result replace(const juce::File& target, const juce::File& temporary, const juce::MemoryBlock& bytes,
                     const Steps& steps = systemSteps());
/** What a failed replace() says after the file's name: "No space left on the disk." and so on. */
juce::String causeOf(const juce::Result& result);

/** The same with a temporary of its own beside the target. */
juce::Result replace(const juce::File& target, const juce::MemoryBlock& bytes, const Steps& steps = systemSteps());

/** Moves a damaged file to "<name>.damaged", or "<name>.damaged-2" and on when that is taken: an
    earlier copy is never replaced. False leaves the file where it is. */
bool setAside(const juce::File& file);

/** How many copies setAside() makes of one name before it gives up. */
constexpr int maxSetAsideCopies = 100;

/** The desktop's trash as a user knows it: the freedesktop folder ($XDG_DATA_HOME/Trash, else
    ~/.local/share/Trash) on Linux, "the Recycle Bin" on Windows. */
juce::String trashName();

/** Whether there is a trash to move files to: on Linux its folders are made if need be. */
bool hasTrash();

/** Moves the file to the trash, where the desktop can put it back; fails with the reason when it
    cannot, and leaves the file where it is then. */
juce::Result moveToTrash(const juce::File& file);
} // namespace pentrix::core::DurableFiles
