// SPDX-License-Identifier: GPL-3.0-or-later
#include "DurableFiles.h"

#include <cerrno>
#include <system_error>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pentrix::core::DurableFiles
{
namespace
{
// Replaces files so that the new bytes are on the disk before they take the old file's name, and
// also locks files, moves them to the trash and sets damaged ones aside. File access for saving
// goes through a Steps table, one for Windows and one for POSIX, whose entries return 0 or an
// errno value. writeWhole creates, writes, flushes and closes a new file; replace calls it on a
// temporary, renames that over the target and flushes the folder. On POSIX, moveToTrash uses
// writeWhole for its info file and for copies between disks.
enum class Move
{
    done,
    // The wanted name is in use: setAside then tries the next one, while failed ends its search.
    taken,
    failed
};

// Beyond this an old file is not held in memory to be put back; preset and kept files are far smaller.
constexpr juce::int64 maxRestoredSize = 16 * 1024 * 1024;

juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

// Shared by failure, which writes this text, and causeOf, which looks for it; the two must stay
// the same.
const char* const causeFollows = "\" failed: ";

juce::Result failure(const juce::File& file, const juce::String& cause)
{
    return juce::Result::fail("Writing \"" + file.getFullPathName() + causeFollows + cause);
}
} // namespace

// Strips the part that names the file: 'Writing "/a/b.xml" failed: The disk is read-only.' becomes
// 'The disk is read-only.' A message without the marker comes back whole.
juce::String causeOf(const juce::Result& result)
{
    const auto& message = result.getErrorMessage();
    return message.contains(causeFollows) ? message.fromFirstOccurrenceOf(causeFollows, false, false) : message;
}

// Takes an errno value on both platforms, since Windows codes pass through errnoOf first. Each
// text is a whole sentence, because it ends the message that failure builds.
juce::String describe(int error)
{
    switch (error)
    {
        case ENOSPC:
            return "No space left on the disk.";
#ifdef EDQUOT
        case EDQUOT:
            return "The disk quota is used up.";
#endif
        case EROFS:
            return "The disk is read-only.";
        case EACCES:
        case EPERM:
            return "There is no permission to write there.";
        case EIO:
            return "The disk reported an input/output error.";
        default:
            return juce::String(std::generic_category().message(error)) + ".";
    }
}

#if JUCE_WINDOWS
namespace
{
// Maps Windows codes to the errno values that describe has texts for; a code not listed here
// becomes EIO, an input/output error.
int errnoOf(DWORD error)
{
    switch (error)
    {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
#ifdef EDQUOT
        case ERROR_DISK_QUOTA_EXCEEDED:
            return EDQUOT;
#endif
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        default:
            return EIO;
    }
}

// Call it straight after the failing call: a later system call may overwrite the thread's last
// error.
int lastError()
{
    return errnoOf(GetLastError());
}
} // namespace

FileLock::FileLock(const juce::File& file)
{
    // No sharing but deletion: a second open, even in this process, fails while this handle lives.
    auto* opened = CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. Storing null lets isHeld
    // and the destructor test for one value.
    handle = opened != INVALID_HANDLE_VALUE ? opened : nullptr;
    // A sharing violation means that the file is open elsewhere, so problem gets no text; other
    // errors are described there.
    if (handle == nullptr && GetLastError() != ERROR_SHARING_VIOLATION)
        problem = describe(lastError());
}

// Closing the handle gives the lock up; the file itself stays in the folder.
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
// Without MOVEFILE_REPLACE_EXISTING the call itself fails on a used name, so the check and the
// move are one step.
Move moveWithoutReplacing(const juce::File& from, const juce::File& to)
{
    if (MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                    MOVEFILE_WRITE_THROUGH))
        return Move::done;
    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Move::taken : Move::failed;
}

// The entries are positional: create, write, sync, close, rename, syncFolder. Sync and close have
// the same signature, so the compiler would not notice if they were swapped.
const Steps system {
    [](const juce::File& file, std::intptr_t& handle)
    {
        // CREATE_NEW fails when the name exists, and a share mode of 0 keeps others from opening
        // the file while it is being written.
        auto* opened = CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            return lastError();
        handle = reinterpret_cast<std::intptr_t>(opened);
        return 0;
    },
    [](std::intptr_t handle, const void* data, std::size_t size, std::size_t& written)
    {
        DWORD done = 0;
        // WriteFile takes a 32-bit count, so one call gets at most 1 << 30 bytes. writeWhole loops
        // for the rest: 3 GiB needs at least three calls.
        const auto chunk = static_cast<DWORD>(juce::jmin(size, static_cast<std::size_t>(1 << 30)));
        const bool ok = WriteFile(reinterpret_cast<HANDLE>(handle), data, chunk, &done, nullptr) != 0;
        written = done;
        return ok ? 0 : lastError();
    },
    [](std::intptr_t handle) { return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) ? 0 : lastError(); },
    [](std::intptr_t handle) { return CloseHandle(reinterpret_cast<HANDLE>(handle)) ? 0 : lastError(); },
    [](const juce::File& from, const juce::File& to)
    {
        // Write-through: the move is on the disk when it returns, as a folder's flush makes it elsewhere.
        return MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : lastError();
    },
    [](const juce::File&) { return 0; },
};
} // namespace

juce::String trashName()
{
    return "the Recycle Bin";
}

bool hasTrash()
{
    return true;
}

juce::Result moveToTrash(const juce::File& file)
{
    // The file must also be gone from its place before the move counts as done.
    if (file.moveToTrash() && !file.exists())
        return juce::Result::ok();
    return juce::Result::fail(quoted(file) + " could not be moved to the Recycle Bin.");
}
#else
// Tries for the lock without waiting. When another holder has it, the descriptor ends at -1 and
// problem gets no text; a failed open or another flock error is described in problem.
FileLock::FileLock(const juce::File& file)
{
    // flock, not fcntl: its lock belongs to the open file, so two holders in one process exclude
    // each other too. The file may be removed by the one who held it last while this one opened it:
    // a lock on a file no longer in the folder guards nothing, so take it again.
    for (int attempt = 0; attempt < 3 && descriptor < 0; ++attempt)
    {
        // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
        // descriptor and keep the lock alive after this object closes it.
        descriptor = open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (descriptor < 0)
        {
            problem = describe(errno);
            return;
        }
        struct stat opened
        {
        }, named {};
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            // The text is made before close, which may set errno itself.
            if (errno != EWOULDBLOCK)
                problem = describe(errno);
            close(descriptor);
            descriptor = -1;
            return;
        }
        // Compares the open file with the one now under the name. Say this opened inode 10, its
        // last holder removed it, and another process made inode 11 there: a lock on 10 would not
        // keep anyone off 11, so the name is opened again.
        if (fstat(descriptor, &opened) != 0 || stat(file.getFullPathName().toRawUTF8(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
        {
            close(descriptor);
            descriptor = -1;
        }
    }
}

// Closing the descriptor releases the flock; the file stays in the folder.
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
    // errno still comes from link here. Errors other than EEXIST go on to the rename below.
    if (errno == EEXIST)
        return Move::taken;
    // A file system without hard links: look first, then rename.
    if (to.exists())
        return Move::taken;
    return rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0 ? Move::done
                                                                                             : Move::failed;
}

// Opening read-only is enough for fsync and is the way a folder can be opened at all.
int syncPath(const juce::File& file)
{
    const int opened = open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (opened < 0)
        return errno;
    // The error is saved before close can change errno.
    const int error = fsync(opened) == 0 ? 0 : errno;
    close(opened);
    return error;
}

const Steps system {
    [](const juce::File& file, std::intptr_t& handle)
    {
        // O_EXCL makes the create fail with EEXIST on a used name, even a symbolic link, instead
        // of writing into what is there.
        const int opened =
            open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (opened < 0)
            return errno;
        handle = opened;
        return 0;
    },
    [](std::intptr_t handle, const void* data, std::size_t size, std::size_t& written)
    {
        // A signal can interrupt the write before any byte is taken; EINTR then means try again. A
        // short count is no error here, as writeWhole carries on from it.
        for (;;)
        {
            const auto done = ::write(static_cast<int>(handle), data, size);
            if (done >= 0)
            {
                written = static_cast<std::size_t>(done);
                return 0;
            }
            if (errno != EINTR)
                return errno;
        }
    },
    [](std::intptr_t handle) { return fsync(static_cast<int>(handle)) == 0 ? 0 : errno; },
    // A close can report what the write did not (a quota on a network disk); EINTR leaves it closed.
    [](std::intptr_t handle) { return close(static_cast<int>(handle)) == 0 || errno == EINTR ? 0 : errno; },
    [](const juce::File& from, const juce::File& to)
    { return ::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0 ? 0 : errno; },
    // The rename is in the folder: only its flush makes it last.
    [](const juce::File& folder) { return syncPath(folder); },
};

// An unset or relative XDG_DATA_HOME is passed over for the folder under the home directory;
// "/data" gives "/data/Trash".
juce::File trashFolderPath()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath(dataHome))
        return juce::File(dataHome).getChildFile("Trash");
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share/Trash");
}

juce::String trashInfo(const juce::File& file)
{
    // The original place, as a URL path: every byte but the unreserved ones and '/' escaped.
    juce::String path;
    // Escaping works on UTF-8 bytes, so one character can become several escapes: "é" becomes
    // %C3%A9 and a space %20.
    const auto utf8 = file.getFullPathName().toStdString();
    for (const auto byte : utf8)
    {
        // Where char is signed, a byte above 127 would be negative and its hex form would have
        // eight digits instead of two.
        const auto c = static_cast<unsigned char>(byte);
        if (juce::CharacterFunctions::isLetterOrDigit(static_cast<char>(c)) || c == '/' || c == '-' || c == '_' ||
            c == '.' || c == '~')
            path += static_cast<char>(c);
        else
            path += "%" + juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 2).toUpperCase();
    }
    return "[Trash Info]\nPath=" + path +
           "\nDeletionDate=" + juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S") + "\n";
}
} // namespace

juce::String trashName()
{
    return trashFolderPath().getFullPathName();
}

// Asking also makes the folders: createDirectory succeeds for one that already exists, so true
// means that both are there now.
bool hasTrash()
{
    const auto trash = trashFolderPath();
    return trash.getChildFile("files").createDirectory().wasOk() &&
           trash.getChildFile("info").createDirectory().wasOk();
}
#endif

const Steps& systemSteps()
{
    return system;
}

namespace
{
/** Makes `file` with `bytes`, all of them on the disk; nothing is left of it on failure. A failure
    names `shown`, the file the user knows. */
juce::Result writeWhole(const juce::File& file, const juce::MemoryBlock& bytes, const Steps& steps,
                        const juce::File& shown)
{
    std::intptr_t handle = 0;
    // On failure nothing is deleted: the create made no file, and one already under that name is
    // not this call's to remove.
    if (const int error = steps.create(file, handle); error != 0)
        return failure(shown, describe(error));

    juce::String problem;
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = bytes.getSize();
    std::size_t total = 0;
    // A write may take less than it was given: if 4 of 10 bytes went, the next call starts at data
    // + 4 with 6 left. An empty block skips the loop and still yields a flushed, empty file.
    while (total < size && problem.isEmpty())
    {
        std::size_t written = 0;
        // A write of 0 bytes without an error counts as a failure too, or the loop would not end.
        if (const int error = steps.write(handle, data + total, size - total, written); error != 0)
            problem = describe(error);
        else if (written == 0)
            problem = "only " + juce::String(static_cast<juce::int64>(total)) + " of " +
                      juce::String(static_cast<juce::int64>(size)) + " bytes could be written (is the disk full?).";
        total += written;
    }
    // The flush has to come before the close, while the handle is still valid, and is skipped once
    // a write has failed.
    if (problem.isEmpty())
        if (const int error = steps.sync(handle); error != 0)
            problem = describe(error);
    // The close runs after a failure too, so the handle is not leaked. Its own error counts only
    // when there is no earlier one, which keeps the first cause in the message.
    if (const int error = steps.close(handle); error != 0 && problem.isEmpty())
        problem = describe(error);

    if (problem.isEmpty())
        return juce::Result::ok();
    // Comes after the close, since Windows does not delete a file held open without sharing.
    file.deleteFile();
    return failure(shown, problem);
}
} // namespace

// The temporary must be on the target's file system, because a rename cannot cross to another.
// Until that rename the target keeps its old bytes, so a failure in writing leaves it untouched.
juce::Result replace(const juce::File& target, const juce::File& temporary, const juce::MemoryBlock& bytes,
                     const Steps& steps)
{
    // A temporary left by a crash would make the create fail.
    temporary.deleteFile();
    // The target is passed as the file to name, so the message speaks of the user's file and not
    // of the temporary.
    if (const auto written = writeWhole(temporary, bytes, steps, target); written.failed())
        return written;

    // Should the folder's flush fail after the rename, the old file is put back.
    juce::MemoryBlock old;
    // The old bytes must be read before the rename; afterwards the name leads to the new ones. The
    // size is checked first, so a huge file is not loaded.
    const bool hadOld = target.existsAsFile() && target.getSize() <= maxRestoredSize && target.loadFileAsData(old);

    if (const int error = steps.rename(temporary, target); error != 0)
    {
        // The target still has its old content here, so removing the temporary is all the tidying
        // needed.
        temporary.deleteFile();
        return failure(target, "the old file cannot be replaced: " + describe(error));
    }
    if (const int error = steps.syncFolder(target.getParentDirectory()); error != 0)
    {
        if (!hadOld)
            target.deleteFile();
        else if (writeWhole(temporary, old, steps, target).wasOk() && steps.rename(temporary, target) != 0)
            temporary.deleteFile();
        // The caller hears the flush's error, whatever came of putting the old file back.
        return failure(target, "its folder could not be flushed to the disk: " + describe(error));
    }
    return juce::Result::ok();
}

// Makes the temporary a sibling, which keeps the rename within one folder: "a.xml" is written as
// ".a.xml.", a random hex number and ".tmp".
juce::Result replace(const juce::File& target, const juce::MemoryBlock& bytes, const Steps& steps)
{
    // Hidden and unique, so that neither a user nor a second save takes it for a file of its own.
    const auto temporary =
        target.getSiblingFile("." + target.getFileName() + "." +
                              juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    return replace(target, temporary, bytes, steps);
}

#if !JUCE_WINDOWS
juce::Result moveToTrash(const juce::File& file)
{
    if (!hasTrash())
        return juce::Result::fail("There is no trash folder (" + trashName() + ").");
    // Computed again after hasTrash, which has made its "files" and "info" folders by now.
    const auto trash = trashFolderPath();

    // The info file is made first and with O_EXCL: it reserves the name.
    const auto stem = file.getFileNameWithoutExtension(), extension = file.getFileExtension();
    // Tries "a.xml", then "a.2.xml", "a.3.xml" and so on, up to maxSetAsideCopies.
    for (int copy = 1; copy <= maxSetAsideCopies; ++copy)
    {
        const auto name = copy == 1 ? file.getFileName() : stem + "." + juce::String(copy) + extension;
        const auto info = trash.getChildFile("info").getChildFile(name + ".trashinfo");
        const auto target = trash.getChildFile("files").getChildFile(name);
        // A name is free only if neither folder has it: info and file must share one name for the
        // trash to pair them.
        if (info.exists() || target.exists())
            continue;
        const auto text = trashInfo(file);
        if (const auto made =
                writeWhole(info, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), system, info);
            made.failed())
            return made;

        auto moved = juce::Result::ok();
        // Within one file system the rename is the whole move. EXDEV, which means another file
        // system, leads to the copy; other errors end the move.
        if (::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            // Another disk: a copy, on the disk before the original goes.
            juce::MemoryBlock bytes;
            if (errno != EXDEV)
                moved = juce::Result::fail(quoted(file) + " could not be moved to the trash: " + describe(errno));
            else if (!file.loadFileAsData(bytes))
                moved = juce::Result::fail(quoted(file) + " could not be read to move it to the trash.");
            else if (moved = writeWhole(target, bytes, system, target); moved.wasOk() && !file.deleteFile())
                moved = juce::Result::fail(quoted(file) + " was copied to the trash but could not be removed.");
        }
        // A failed move takes its info file back, so that the trash does not list it. After a good
        // one the folder is flushed, and the result of that flush is not used because the file has
        // already moved.
        if (moved.failed())
            info.deleteFile();
        else
            syncPath(target.getParentDirectory());
        // The first free name settles the outcome, good or bad; the loop goes on only past used
        // names.
        return moved;
    }
    return juce::Result::fail("The trash holds too many files named " + file.getFileName() + ".");
}
#endif

// Renames within the same folder: "a.xml" becomes "a.xml.damaged", then "a.xml.damaged-2" if that
// is taken, and so on. False means that a move failed or that all the names up to
// maxSetAsideCopies are in use.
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
            // This break leaves the switch, not the loop, so the next number is tried.
            case Move::taken:
                break;
        }
    }
    return false;
}
} // namespace pentrix::core::DurableFiles
