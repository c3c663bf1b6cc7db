// SPDX-License-Identifier: GPL-3.0-or-later
#include "DurableFiles.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace pentrix::core;

// The one writer of every file the editor saves or keeps, over system calls that fail one at a
// time: whatever fails, the result says why, the old file is as it was, and no temporary is left.

namespace
{
// Runs DurableFiles::replace over a table of steps that pass through to the real system calls,
// except for the one step named by the shared failing switch. A test sets the switch just before
// the call and clears it right after. The parameterized test takes the failing steps in turn over
// an existing target, while the other two cover a target that does not exist yet and a run in
// which nothing fails.
enum class Failing
{
    none,
    create,
    write,
    shortWrite,
    sync,
    close,
    rename,
    syncFolder
};

// The lambdas in faulty capture nothing, so this global is how a test tells them which step to
// fail.
Failing failing = Failing::none;
// Writes made so far by the short writer.
int shortWrites = 0;

#ifdef EDQUOT
// EDQUOT is not defined on every platform. The error and its reason change together, because the
// close case looks for that text in the message.
constexpr int quotaError = EDQUOT;
constexpr const char* quotaReason = "The disk quota is used up.";
#else
constexpr int quotaError = ENOSPC;
constexpr const char* quotaReason = "No space left on the disk.";
#endif

const DurableFiles::Steps faulty {
    [](const juce::File& file, std::intptr_t& handle)
    { return failing == Failing::create ? EACCES : DurableFiles::systemSteps().create(file, handle); },
    [](std::intptr_t handle, const void* data, std::size_t size, std::size_t& written)
    {
        if (failing == Failing::write)
            return ENOSPC;
        if (failing == Failing::shortWrite)
        {
            // Half of it, then nothing and no error: what a full disk may do.
            written = 0;
            // The first call sees 0 and writes half, 50000 of 100000 bytes; the next one sees 1
            // and reports success with nothing written.
            if (shortWrites++ > 0)
                return 0;
            return DurableFiles::systemSteps().write(handle, data, size / 2, written);
        }
        return DurableFiles::systemSteps().write(handle, data, size, written);
    },
    [](std::intptr_t handle) { return failing == Failing::sync ? EIO : DurableFiles::systemSteps().sync(handle); },
    [](std::intptr_t handle)
    {
        // The real close runs even when a failure is reported; otherwise the handle would leak,
        // and Windows may refuse to remove a file that is still open.
        const int closed = DurableFiles::systemSteps().close(handle);
        return failing == Failing::close ? quotaError : closed;
    },
    [](const juce::File& from, const juce::File& to)
    { return failing == Failing::rename ? EACCES : DurableFiles::systemSteps().rename(from, to); },
    [](const juce::File& folder)
    {
        // Only the first flush fails: putting the old file back takes a rename of its own.
        if (failing == Failing::syncFolder)
        {
            failing = Failing::none;
            return EIO;
        }
        return DurableFiles::systemSteps().syncFolder(folder);
    },
};

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// or underscores. The reason need only be a part of the message.
struct FailingStep
{
    const char* name;
    Failing step;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailingStep.
void PrintTo(const FailingStep& row, std::ostream* os)
{
    *os << row.name;
}

juce::MemoryBlock bytesOf(const char* text)
{
    // The terminating zero is left out: "new" gives three bytes.
    return juce::MemoryBlock(text, std::strlen(text));
}
} // namespace

class DurableWriter : public ::testing::TestWithParam<FailingStep>
{
protected:
    // Runs however the test body ends, so a step left failing cannot spill into the next test.
    void TearDown() override { failing = Failing::none; }
};

TEST_P(DurableWriter, AFailedStepLeavesTheOldFileWholeAndNoTemporary)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile("presets.xml");
    const juce::String old = "the user's old presets";
    ASSERT_TRUE(target.replaceWithText(old));
    // Large enough that a short write is a real part of it.
    juce::MemoryBlock next;
    // Half of this size is the 50000 that the ShortWrite row expects, so the two must change
    // together.
    next.setSize(100000, true);

    failing = GetParam().step;
    // The count outlives a test. Left above 0, it would make the very first write come back empty
    // instead of half done.
    shortWrites = 0;
    const auto result = DurableFiles::replace(target, next, faulty);
    failing = Failing::none;

    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().startsWith("Writing \"" + target.getFullPathName() + "\" failed: "))
        << result.getErrorMessage();
    EXPECT_TRUE(DurableFiles::causeOf(result).contains(GetParam().reason)) << DurableFiles::causeOf(result);
    EXPECT_EQ(target.loadFileAsString(), old);
    const auto left =
        scratch.folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    // The search does not skip hidden files, so a temporary whose name starts with a dot would be
    // counted too.
    EXPECT_EQ(left.size(), 1) << "only the target: " << left.getLast().getFileName();
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, DurableWriter,
    ::testing::Values(FailingStep {"Create", Failing::create, "There is no permission to write there."},
                      FailingStep {"Write", Failing::write, "No space left on the disk."},
                      FailingStep {"ShortWrite", Failing::shortWrite, "only 50000 of 100000 bytes could be written"},
                      FailingStep {"Sync", Failing::sync, "input/output error"},
                      FailingStep {"CloseOverQuota", Failing::close, quotaReason},
                      FailingStep {"Rename", Failing::rename, "the old file cannot be replaced"},
                      FailingStep {"FolderSync", Failing::syncFolder, "could not be flushed to the disk"}),
    [](const ::testing::TestParamInfo<FailingStep>& row) { return std::string(row.param.name); });

TEST(DurableWriterWithoutOldFile, AFailedFolderFlushLeavesNoFile)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile("new.syx");

    // The folder is flushed after the rename, so the new file is already in place when this fails.
    // With no old file to put back, it has to be removed.
    failing = Failing::syncFolder;
    const auto result = DurableFiles::replace(target, bytesOf("new"), faulty);
    failing = Failing::none;

    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(target.exists()) << "nothing counts as saved";
    EXPECT_EQ(scratch.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST(DurableWriterWithoutOldFile, EveryStepThatWorksGivesTheWholeFile)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile("presets.xml");
    ASSERT_TRUE(target.replaceWithText("old"));
    // Filled in place: 300,000 appends copy the block each time under AddressSanitizer.
    juce::MemoryBlock next(300000);
    // The values repeat every 256 bytes, so a piece lost or moved by any other distance shows up
    // in the comparison, as does a wrong length.
    for (std::size_t i = 0; i < next.getSize(); ++i)
        next[i] = static_cast<char>(i);

    ASSERT_TRUE(DurableFiles::replace(target, next, faulty).wasOk());

    juce::MemoryBlock read;
    ASSERT_TRUE(target.loadFileAsData(read));
    EXPECT_EQ(read, next);
    EXPECT_EQ(scratch.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}
