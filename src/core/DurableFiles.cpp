// SPDX-License-Identifier: GPL-3.0-or-later
#include "DurableFiles.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pentrix::core::DurableFiles
{
namespace
{
enum class Move
{
    done,
    taken,
    failed
};
} // namespace

#if JUCE_WINDOWS
FileLock::FileLock(const juce::File& file)
{
    // No sharing but deletion: a second open, even in this process, fails while this handle lives.
    auto* opened = CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle = opened != INVALID_HANDLE_VALUE ? opened : nullptr;
}

FileLock::~FileLock()
{
    if (handle != nullptr)
        CloseHandle(handle);
}

bool FileLock::isHeld() const
{
    return handle != nullptr;
}

namespace
{

Move moveWithoutReplacing(const juce::File& from, const juce::File& to)
{
    if (MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                    MOVEFILE_WRITE_THROUGH))
        return Move::done;
    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Move::taken : Move::failed;
}

bool renameDurably(const juce::File& from, const juce::File& to)
{
    return MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
} // namespace
#else
FileLock::FileLock(const juce::File& file)
{
    // flock, not fcntl: its lock belongs to the open file, so two holders in one process exclude
    // each other too. The file may be removed by the one who held it last while this one opened it:
    // a lock on a file no longer in the folder guards nothing, so take it again.
    for (int attempt = 0; attempt < 3 && descriptor < 0; ++attempt)
    {
        descriptor = open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (descriptor < 0)
            return;
        struct stat opened
        {
        }, named {};
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            close(descriptor);
            descriptor = -1;
            return;
        }
        if (fstat(descriptor, &opened) != 0 || stat(file.getFullPathName().toRawUTF8(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
        {
            close(descriptor);
            descriptor = -1;
        }
    }
}

FileLock::~FileLock()
{
    if (descriptor >= 0)
        close(descriptor);
}

bool FileLock::isHeld() const
{
    return descriptor >= 0;
}

namespace
{

Move moveWithoutReplacing(const juce::File& from, const juce::File& to)
{
    // A hard link fails when the name is taken, where a rename would replace it.
    if (link(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return unlink(from.getFullPathName().toRawUTF8()) == 0 ? Move::done : Move::failed;
    if (errno == EEXIST)
        return Move::taken;
    // A file system without hard links: look first, then rename.
    if (to.exists())
        return Move::taken;
    return rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0 ? Move::done
                                                                                             : Move::failed;
}

bool renameDurably(const juce::File& from, const juce::File& to)
{
    if (rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return false;
    // The rename is in the folder: only its flush makes it last.
    const int folder = open(to.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool flushed = fsync(folder) == 0;
    close(folder);
    return flushed;
}
} // namespace
#endif

juce::Result replace(const juce::File& target, const juce::File& temporary, const juce::MemoryBlock& bytes)
{
    temporary.deleteFile();
    {
        juce::FileOutputStream out(temporary);
        if (out.failedToOpen())
            return juce::Result::fail("\"" + temporary.getFullPathName() + "\" cannot be written.");
        // The framework's flush goes to the disk (fsync, FlushFileBuffers).
        const bool written = out.write(bytes.getData(), bytes.getSize());
        out.flush();
        if (!written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return juce::Result::fail("Writing \"" + temporary.getFullPathName() + "\" failed (is the disk full?).");
        }
    }
    if (!renameDurably(temporary, target))
    {
        temporary.deleteFile();
        return juce::Result::fail("\"" + target.getFullPathName() + "\" cannot be replaced.");
    }
    return juce::Result::ok();
}

bool setAside(const juce::File& file)
{
    for (int copy = 1; copy <= maxSetAsideCopies; ++copy)
    {
        const auto name = file.getFileName() + ".damaged" + (copy > 1 ? "-" + juce::String(copy) : juce::String());
        switch (moveWithoutReplacing(file, file.getSiblingFile(name)))
        {
            case Move::done:
                return true;
            case Move::failed:
                return false;
            case Move::taken:
                break;
        }
    }
    return false;
}
} // namespace pentrix::core::DurableFiles
