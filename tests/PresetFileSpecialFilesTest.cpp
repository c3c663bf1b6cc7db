// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelRig.h"
#include "PresetFile.h"
#include "ScratchFolder.h"
#include "SysexFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pentrix::core;

// Files that only a POSIX system offers: no read permission, a FIFO with no writer, an endless device.
TEST(PresetFile, RefusesSpecialFiles)
{
    // createTempFile only makes up an unused name; the folder exists after the next call.
    const auto folder = juce::File::createTempFile("pentrix-test");
    folder.createDirectory();
    // A copy of a fixture that loads as a preset file, so the missing permission is the only thing
    // that can keep it from being read.
    const auto unreadable = folder.getChildFile("unreadable.xml");
    juce::File(PENTRIX_TEST_FIXTURES).getChildFile("presets-reordered.xml").copyFileTo(unreadable);
    // This takes away only the write permission. The chmod after it clears the remaining bits, the
    // read permission among them.
    unreadable.setReadOnly(true);
    ::chmod(unreadable.getFullPathName().toRawUTF8(), 0);
    const auto fifo = folder.getChildFile("fifo.xml");
    // Mode 0600 lets the owner read and write, so a refusal can't come from the permissions.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Reading either to its end would not return: opening the FIFO waits for a writer, and
    // /dev/zero goes on giving bytes.
    for (const auto& file : {fifo, juce::File("/dev/zero")})
    {
        std::unique_ptr<juce::XmlElement> document;
        const auto error = PresetFile::read(file, document).getErrorMessage();
        EXPECT_EQ(document, nullptr) << file.getFullPathName();
        EXPECT_TRUE(error.isNotEmpty()) << file.getFullPathName();
    }

    // Root can read a file without read permission, so only expect that refusal where it applies.
    const bool canReadUnreadable = unreadable.loadFileAsString().isNotEmpty();
    std::unique_ptr<juce::XmlElement> document;
    PresetFile::read(unreadable, document);
    // Checks both ways: where this process can read the copy it must load, and where it can't
    // there must be no document.
    EXPECT_EQ(document == nullptr, !canReadUnreadable);
    folder.deleteRecursively();
}

//==============================================================================
namespace
{
/** Things that are not files, most with the names of preset files: a named pipe with no writer,
    which blocks whoever opens it for reading, a link to one, devices and a link to one, folders. */
struct NotFiles
{
    // reason is the end of the expected message, which follows the quoted path.
    struct Entry
    {
        juce::File file;
        const char* reason;
    };

    // Builds the pipes, links and folders in the scratch folder, most of them in both an .xml and
    // a .syx form, so that the readers for either kind of file meet them.
    NotFiles()
    {
        const auto pipeXml = scratch.folder.getChildFile("pipe.xml"), pipeSyx = scratch.folder.getChildFile("pipe.syx");
        // Uses EXPECT because the ASSERT macros return from the function they are in, which a
        // constructor does not allow.
        for (const auto& pipe : {pipeXml, pipeSyx})
            EXPECT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
        const auto link = scratch.folder.getChildFile("link.xml"), zero = scratch.folder.getChildFile("zero.syx");
        // The link is named .xml but leads to the .syx pipe. Its expected reason is that of the
        // pipe, so the check has to look at what a link leads to, while the message names the
        // link's own path.
        EXPECT_TRUE(pipeSyx.createSymbolicLink(link, true));
        EXPECT_TRUE(juce::File("/dev/zero").createSymbolicLink(zero, true));
        const auto folderXml = scratch.folder.getChildFile("folder.xml"),
                   folderSyx = scratch.folder.getChildFile("folder.syx");
        for (const auto& folder : {folderXml, folderSyx})
            EXPECT_TRUE(folder.createDirectory().wasOk());

        entries = {{pipeXml, "is a named pipe, not a file."},
                   {pipeSyx, "is a named pipe, not a file."},
                   {link, "is a named pipe, not a file."},
                   {juce::File("/dev/null"), "is a device, not a file."},
                   {juce::File("/dev/zero"), "is a device, not a file."},
                   {zero, "is a device, not a file."},
                   {folderXml, "is a folder, not a file."},
                   {folderSyx, "is a folder, not a file."}};
    }

    // Declared before entries and ready when the constructor's body runs. The save test also looks
    // up its pipes here by name.
    ScratchFolder scratch;
    std::vector<Entry> entries;
};

// Uses lstat, which neither opens the file nor follows a link: it can't block on the pipe, and a
// link to a pipe does not count. If nothing is there it gives false.
bool isPipe(const juce::File& file)
{
    struct stat status = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO(status.st_mode);
}
} // namespace

// Sends each entry through the check itself, the content check and both readers. The readers must
// pass on the check's own message word for word, whichever kind of preset file the name suggests.
TEST(NotAFile, EveryReaderRefusesItBeforeOpeningIt)
{
    // A reader that opens a pipe waits for a writer that never comes: end the run instead.
    Watchdog watchdog("a reader given a named pipe", std::chrono::seconds(30));
    NotFiles notFiles;

    for (const auto& [file, reason] : notFiles.entries)
    {
        SCOPED_TRACE(file.getFullPathName());
        const auto expected = "\"" + file.getFullPathName() + "\" " + reason;
        EXPECT_EQ(PresetFile::checkIsRegularFile(file).getErrorMessage(), expected);
        // Gives only yes or no, so there is no message to compare; a pipe must be turned down here
        // too, because this check looks at the content.
        EXPECT_FALSE(SysexFile::holdsSysex(file)) << "the content check";

        std::unique_ptr<juce::XmlElement> document;
        EXPECT_EQ(PresetFile::read(file, document).getErrorMessage(), expected);
        EXPECT_EQ(document, nullptr);

        juce::String error;
        // This reader reports through a string and an empty optional, where PresetFile::read
        // returns a result with the message and fills a document.
        EXPECT_FALSE(SysexFile::read(file, error).has_value());
        EXPECT_EQ(error, expected);
    }
}

// Takes the same entries through the panel, by both ways a user can give it a file, and checks
// that a refused load leaves the presets alone.
TEST(NotAFile, TheOpenDialogAndADropWarnAndKeepThePresets)
{
    NotFiles notFiles;
    PanelRig rig;
    // An edited value would be lost if a failed load reset the presets, so the comparisons below
    // would notice it.
    rig.editCell(3, 2, 42);
    const auto before = rig.presetsStored();

    for (const auto& [file, reason] : notFiles.entries)
    {
        SCOPED_TRACE(file.getFullPathName());
        // The panel puts its own prefix before the reader's message.
        const auto expected = "error loading file!: \"" + file.getFullPathName() + "\" " + reason;

        rig.dialogs->fileToOpen = file;
        rig.click("load");
        EXPECT_EQ(rig.messages->takeText(), expected) << "the open dialog";
        EXPECT_TRUE(samePresets(rig.presetsStored(), before));

        // A drop takes only the names of preset files.
        if (file.hasFileExtension("xml;syx"))
        {
            // The drag is judged by the name alone, so folder.xml and the pipes are accepted here
            // and refused only on the drop. /dev/null and /dev/zero have no such extension and
            // skip this part.
            ASSERT_TRUE(rig.panel->isInterestedInFileDrag({file.getFullPathName()}));
            rig.panel->filesDropped({file.getFullPathName()}, 300, 300);
            EXPECT_EQ(rig.messages->takeText(), expected) << "a drop";
            EXPECT_TRUE(samePresets(rig.presetsStored(), before));
        }
    }

    // The window still answers.
    rig.clickPreset(5);
    // The presets count from 1 on the panel and from 0 in the array, so preset 5 is before[4].
    EXPECT_TRUE(samePreset(rig.presetShown(), before[4]));
}

// Covers both formats a save can write, chosen by the extension.
TEST(NotAFile, ASaveOntoANamedPipeIsRefusedAndThePipeStays)
{
    NotFiles notFiles;
    PanelRig rig;
    for (const auto& name : {"pipe.xml", "pipe.syx"})
    {
        SCOPED_TRACE(name);
        const auto pipe = notFiles.scratch.folder.getChildFile(name);
        rig.dialogs->fileToSave = pipe;
        rig.click("save");
        EXPECT_EQ(rig.messages->takeText(),
                  "error saving file!: \"" + pipe.getFullPathName() + "\" is a named pipe, not a file.");
        // A save that writes a new file and moves it over the target would succeed without opening
        // the pipe and leave a plain file here, so the message alone would not be enough.
        EXPECT_TRUE(isPipe(pipe));
    }
}
