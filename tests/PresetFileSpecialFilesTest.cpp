// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// Files that only a POSIX system offers: no read permission, a FIFO with no writer, an endless device.
TEST(PresetFile, RefusesSpecialFiles)
{
    const auto folder = juce::File::createTempFile("pentrix-test");
    folder.createDirectory();
    const auto unreadable = folder.getChildFile("unreadable.xml");
    juce::File(PENTRIX_TEST_FIXTURES).getChildFile("presets-reordered.xml").copyFileTo(unreadable);
    unreadable.setReadOnly(true);
    ::chmod(unreadable.getFullPathName().toRawUTF8(), 0);
    const auto fifo = folder.getChildFile("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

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
    EXPECT_EQ(document == nullptr, !canReadUnreadable);
    folder.deleteRecursively();
}
