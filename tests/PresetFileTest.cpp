// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFile.h"
#include "PresetFileShapes.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
// The folder of fixtures comes from a macro that the build defines.
juce::File fixture(const char* name)
{
    return juce::File(PENTRIX_TEST_FIXTURES).getChildFile(name);
}

// Removes the folder and its content in the destructor, so it also goes when an ASSERT leaves the
// test early.
struct TempFolder
{
    juce::File folder = juce::File::createTempFile("pentrix-test");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

// Two things may vary in a file that still loads: the order of its preset elements and the values
// of "Button".
TEST(PresetFile, LoadsFilesThatHoldNinePresetsWhateverTheirOrderAndButtonValues)
{
    // preset and button count from 1. The first row reads presets[8].buttons[0] and expects button
    // 1, channel 10, CC 101.
    const struct
    {
        const char* name;
        int preset, button, ch, cc;
    } cases[] {
        {"presets-reordered.xml", 9, 1, 10, 101},
        {"presets-reordered.xml", 1, 10, 2, 110},
        {"presets-shuffled-buttons.xml", 3, 1, 3, 21}, // by position, "Button" is not read
        {"presets-shuffled-buttons.xml", 3, 10, 3, 30},
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::XmlElement> document;
        const auto error = PresetFile::read(fixture(c.name), document).getErrorMessage();
        // Ends the test on a failed load, because the document is read right after it; the message
        // tells why it was refused.
        ASSERT_NE(document, nullptr) << c.name << ": " << error;
        const auto presets = PresetDocument::readPresets(*document);
        EXPECT_EQ(presets[c.preset - 1].buttons[c.button - 1], (ButtonMapping {c.button, c.ch, c.cc})) << c.name;
    }
}

TEST(PresetFile, TheDefaultDocumentLoadsAsAPresetFile)
{
    std::unique_ptr<juce::XmlElement> document;
    // strlen leaves out the terminating NUL. Counted in, that byte would be part of the text, and
    // a NUL is refused as not UTF-8.
    const auto error = PresetFile::parse(config_table_xml, std::strlen(config_table_xml), document).getErrorMessage();
    ASSERT_NE(document, nullptr) << error;
    const auto presets = PresetDocument::readPresets(*document);
    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(presets[p].buttons, fixtures::defaultPresets()[p].buttons);
}

// Each file must give both no document and a message. They range from text that is no XML, through
// XML of the wrong shape or with entities, to paths that hold no file at all.
TEST(PresetFile, RefusesEveryFileThatIsNotACompletePresetFile)
{
    TempFolder temp;
    const auto empty = temp.folder.getChildFile("empty.xml");
    empty.create();
    const auto large = temp.folder.getChildFile("large.xml");
    {
        // The stream stands in its own block so that it is closed, and all its data written,
        // before the size is read below.
        juce::FileOutputStream out(large);
        out << "<PRESET_DATA>";
        // Each element takes 14 bytes, so 80000 of them make 1120000, and the two root tags add
        // 27.
        for (int i = 0; i < 80000; ++i)
            out << "<X a=\"12345\"/>";
        out << "</PRESET_DATA>";
    }
    // Makes sure that the file really is over the limit; if the limit were raised past it, the
    // refusal below would prove nothing about size.
    ASSERT_GT(large.getSize(), PresetFile::maxFileSize);
    // Well-formed but nested 100000 levels deep: a parser that calls itself for each level could
    // run out of stack instead of returning an error.
    const auto deep = temp.folder.getChildFile("deep.xml");
    deep.replaceWithText(juce::String::repeatedString("<a>", 100000) + juce::String::repeatedString("</a>", 100000));

    const juce::File files[] {
        fixture("not-xml.txt"),
        fixture("missing-preset.xml"),
        fixture("short-preset.xml"),
        fixture("entity-bomb.xml"),
        fixture("external-entity.xml"),
        fixture("self-entity.xml"),
        fixture("processing-instruction.xml"),
        fixture("malformed-utf8.xml"),
        empty,
        large,
        deep,
        temp.folder,
        temp.folder.getChildFile("does-not-exist.xml"),
    };

    for (const auto& file : files)
    {
        std::unique_ptr<juce::XmlElement> document;
        const auto error = PresetFile::read(file, document).getErrorMessage();
        EXPECT_EQ(document, nullptr) << file.getFullPathName();
        EXPECT_TRUE(error.isNotEmpty()) << file.getFullPathName();
    }
}

// Puts good and bad byte forms in places where the XML itself allows free text, so that the
// encoding alone decides, and then puts the bad ones at the very end.
TEST(PresetFile, ChecksEveryByteAsUtf8)
{
    // Each case goes into a comment after the root and into an attribute value of an ITEM. (In a
    // number it would make the number no number, refused for that.)
    const struct
    {
        const char* name;
        // A std::string keeps its length, which the NUL case needs: as a C string it would be
        // empty and the case would test nothing.
        std::string bytes;
        bool valid;
    } cases[] {
        {"two-byte form", "\xc3\xa9", true},
        {"three-byte form", "\xe2\x82\xac", true},
        {"last code point before the surrogates", "\xed\x9f\xbf", true},
        {"first code point after the surrogates", "\xee\x80\x80", true},
        {"four-byte form", "\xf0\x9f\x98\x80", true},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
        {"NUL", std::string(1, '\0'), false},
        {"overlong two-byte form", "\xc1\xbf", false},
        {"overlong three-byte form", "\xe0\x9f\xbf", false},
        {"overlong four-byte form", "\xf0\x8f\xbf\xbf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"lead byte that begins no form", "\xf5\x80\x80\x80", false},
        {"lone continuation byte", "\x80", false},
        {"form cut short", "\xe2\x82", false},
        {"form cut short by a plain character", "\xe2\x82x", false},
        {"byte FF", "\xff", false},
    };

    const auto saved = presetshapes::savedFile(fixtures::defaultPresets());
    for (const auto& c : cases)
    {
        for (const bool inValue : {false, true})
        {
            auto text = saved;
            // "<ITEM " is six characters long, so the new attribute lands right after the space,
            // before the first one that is already there.
            if (inValue)
                text.insert(text.find("<ITEM ") + 6, "Label=\"" + c.bytes + "\" ");
            else
                text += "<!--" + c.bytes + "-->";
            std::unique_ptr<juce::XmlElement> document;
            const auto error = PresetFile::parse(text.data(), text.size(), document).getErrorMessage();
            // Must hold both ways: a valid form that is refused fails the test just as an invalid
            // one that is accepted.
            EXPECT_EQ(document != nullptr, c.valid)
                << c.name << (inValue ? " in a value: " : " in a comment: ") << error;
            if (!c.valid)
            {
                // Checks the start of the message too, so that a refusal for some other reason
                // does not pass for the UTF-8 check.
                EXPECT_TRUE(error.startsWith("The file is not UTF-8 text")) << c.name << ": " << error;
            }
        }
    }

    // And at the very end of the file, where a check that counts ahead would read past it.
    for (const auto& c : cases)
    {
        // A valid form here would be loose text after the root element, which says nothing about
        // the encoding.
        if (c.valid)
            continue;
        const auto text = saved + c.bytes;
        std::unique_ptr<juce::XmlElement> document;
        // The length is passed along, so the text ends with the bad bytes. In "form cut short" the
        // lead byte calls for one byte more than the text has.
        const auto error = PresetFile::parse(text.data(), text.size(), document).getErrorMessage();
        EXPECT_EQ(document, nullptr) << c.name << " at the end";
        EXPECT_TRUE(error.startsWith("The file is not UTF-8 text")) << c.name << " at the end: " << error;
    }
}

// Checks the text itself as well as reading it back, since a reader would accept other line ends
// and indentation that these files do not use.
TEST(PresetFile, WritesTheDocumentAsPresetFilesAreWritten)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile("my presets"); // no extension is added
    const auto document = PresetDocument::createPresetFile(fixtures::defaultPresets());

    ASSERT_TRUE(PresetFile::write(*document, file).wasOk());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PRESET_DATA>\r\n  <PRESET1>\r\n"))
        << text.substring(0, 80);
    // The tenth button of the ninth default preset, whose channel is 9 and CC is 10.
    EXPECT_TRUE(text.contains("<ITEM Button=\"10\" Ch=\"9\" CC=\"10\"/>"));
    EXPECT_FALSE(text.contains("DOCTYPE"));

    std::unique_ptr<juce::XmlElement> back;
    const auto error = PresetFile::read(file, back).getErrorMessage();
    ASSERT_NE(back, nullptr) << error;
    // With false the order of the attributes counts as well.
    EXPECT_TRUE(back->isEquivalentTo(document.get(), false));
}

// Both targets fail for their place, not for the document, which is complete. The result must say
// what was wrong.
TEST(PresetFile, AFailedWriteIsReportedAndKeepsWhatStoodThere)
{
    TempFolder temp;
    const auto document = PresetDocument::createPresetFile(fixtures::defaultPresets());
    const auto folderTarget = temp.folder.getChildFile("a folder");
    folderTarget.createDirectory();

    const auto asFolder = PresetFile::write(*document, folderTarget);
    EXPECT_TRUE(asFolder.failed());
    EXPECT_TRUE(asFolder.getErrorMessage().contains("folder"));
    EXPECT_TRUE(folderTarget.isDirectory()) << "an empty folder must not be replaced by the file";

    // Neither "no" nor "such" exists, and the write must report that instead of making the
    // folders.
    const auto missingFolder = PresetFile::write(*document, temp.folder.getChildFile("no/such/file.xml"));
    EXPECT_TRUE(missingFolder.failed());
    EXPECT_TRUE(missingFolder.getErrorMessage().contains("does not exist"));
}
