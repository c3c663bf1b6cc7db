// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFile.h"
#include "PresetFileShapes.h"
#include "PresetFixtures.h"
#include "PresetStoreProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::app;

namespace
{
using storeprobe::describe;
using storeprobe::describeStore;
using storeprobe::valuesOf;

/** Presets whose channel and CC follow a rule: preset n of a file, button k (both from 1). */
juce::Array<Preset> presetsWhere(const std::function<ButtonMapping(int n, int k)>& rule)
{
    // Both loops add in ascending order, so preset n lands at index n - 1 and button k at index k
    // - 1. Tests that take expected[3] are therefore looking at preset 4.
    juce::Array<Preset> presets;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        Preset preset;
        for (int k = 1; k <= SysexCodec::numButtons; ++k)
            preset.buttons.add(rule(n, k));
        presets.add(preset);
    }
    return presets;
}

// Gives each test its own on-screen store plus a scratch folder. Files are written into the
// folder, passed to files.save or files.load, and the outcome is then read from the store, the
// table and the recorded warnings.
class StoreFrontFiles : public storeprobe::StoreOnScreen
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, since it is not called automatically once overridden. A
        // failed ASSERT here keeps the test body from running without a folder to write to.
        StoreOnScreen::SetUp();
        ASSERT_TRUE(folder.isDirectory());
    }

    /** The oldest warning the user was given and has not been read here, or nothing. */
    std::optional<RecordedMessages::Warning> takeWarning() { return messages->take(); }

    /** True when no warning has been given by the time pending messages have gone through. */
    bool noWarning()
    {
        // Looking at the list before the queue has been worked off could report no warning while
        // one was still on its way.
        settle();
        return messages->warnings.empty();
    }

    juce::File write(const juce::String& name, const juce::String& text) const
    {
        // The flags ask for no UTF-16 and no byte order mark, and nullptr leaves the line ends as
        // given. The failure check is an EXPECT because ASSERT can only be used in functions that
        // return void.
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithText(text, false, false, nullptr));
        return file;
    }

    // folder is a reference into scratch, so scratch has to be declared first and live as long.
    // Tests that count the entries of the folder also rely on it being empty at the start.
    ScratchFolder scratch;
    const juce::File& folder = scratch.folder;
};

// Makes the comparison of a saved file independent of indentation, blank lines and line ends. The
// order of the lines and the text within them still count.
juce::StringArray nonEmptyTrimmedLines(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    lines.trim();
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST_F(StoreFrontFiles, SavingRightAfterStartWritesTheNinePresetsAsAPresetFile)
{
    // Saving must only read the store, so this description is compared with a second one at the
    // end.
    const auto before = describeStore(table);
    // Saved exactly where the user said: no extension is added.
    const auto file = folder.getChildFile("my presets");

    files.save(file);

    // Builds the whole document line by line from the start values, where the channel is the
    // preset number and the CC is the button number. Button 5 of preset 3, for example, is
    // expected with Ch 3 and CC 5.
    juce::StringArray expected {R"(<?xml version="1.0" encoding="UTF-8"?>)", "<PRESET_DATA>"};
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        expected.add("<PRESET" + juce::String(n) + ">");
        for (int k = 1; k <= SysexCodec::numButtons; ++k)
            expected.add("<ITEM Button=\"" + juce::String(k) + "\" Ch=\"" + juce::String(n) + "\" CC=\"" +
                         juce::String(k) + "\"/>");
        expected.add("</PRESET" + juce::String(n) + ">");
    }
    expected.add("</PRESET_DATA>");

    ASSERT_TRUE(file.existsAsFile());
    // Joining the lines gives one string per side, so a failure prints both documents in full.
    EXPECT_EQ(nonEmptyTrimmedLines(file.loadFileAsString()).joinIntoString("\n"), expected.joinIntoString("\n"));
    // A single entry shows that no temporary file and no second file with an added extension stays
    // behind.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE(noWarning());
    EXPECT_EQ(describeStore(table), before);
}

TEST_F(StoreFrontFiles, ALoadBringsBackWhatWasSavedAndKeepsThePresetShown)
{
    // Two presets are edited, and preset 2 is not the one shown when the file is written. A save
    // that took only the visible preset would fail the comparison below.
    switchTo(2);
    pick(chColumn, 0, 9);
    pick(ccColumn, 9, 77);
    switchTo(4);
    pick(ccColumn, 4, 120);
    // auto without a reference makes this a copy, so the edits that follow cannot change what the
    // load is compared with.
    const auto saved = store.getPresets();
    const auto file = folder.getChildFile("presets.xml");
    files.save(file);

    // Edits after the save are what the load replaces.
    pick(chColumn, 4, 16);
    // Preset 2 is changed after the save as well, then preset 4 is shown again. The load must
    // replace both presets and stay on 4 instead of returning to the first.
    switchTo(2);
    pick(ccColumn, 0, 5);
    switchTo(4);

    files.load(file);

    EXPECT_TRUE(noWarning());
    EXPECT_EQ(describe(store.getPresets()), describe(saved));
    EXPECT_TRUE(store.isShowingArrivedPresets());
    EXPECT_EQ(store.getCurrentPreset(), 4);
    EXPECT_EQ(store.getCurrentPreset(), 4);
    // The table may catch up later than the store, hence the wait. Index 3 is preset 4, as the
    // array counts from 0.
    EXPECT_TRUE(waitUntilShown(valuesOf(saved[3])));

    switchTo(2);
    EXPECT_TRUE(waitUntilShown(valuesOf(saved[1])));
}

TEST_F(StoreFrontFiles, LoadsFilesByPresetNameAndItemPosition)
{
    // One file to load and the presets it must give. The expected values differ from case to case,
    // so a load that left the previous presets in place would be noticed.
    struct Case
    {
        const char* name;
        juce::File file;
        juce::Array<Preset> expected;
    };
    const juce::File fixtures(PENTRIX_TEST_FIXTURES);
    const Case cases[] = {
        {"presets in another order", fixtures.getChildFile("presets-reordered.xml"),
         presetsWhere(
             [](int n, int k) {
                 // Button 3 of preset 4 must become channel 5 and CC 103. The values belong to the
                 // preset's name, so finding presets by their place in the reordered file would
                 // give other channels.
                 return ButtonMapping {k, n + 1, 100 + k};
             })},
        {"shuffled Button values", fixtures.getChildFile("presets-shuffled-buttons.xml"),
         presetsWhere(
             [](int n, int k) {
                 // The expected button number is the item's position k, whatever its Button
                 // attribute says. Item 3 of each preset has CC 23.
                 return ButtonMapping {k, n, 20 + k};
             })},
        {"the default document", write("default.xml", config_table_xml), fixtures::defaultPresets()},
    };

    // The shown preset has to survive three loads in a row, and 4 is neither the first nor the
    // last preset.
    switchTo(4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A view sorted backwards: the new document's element is shown in its own order.
        table.sortOrderChanged(ccColumn, false);
        files.load(c.file);

        EXPECT_TRUE(noWarning());
        EXPECT_EQ(describe(store.getPresets()), describe(c.expected));
        EXPECT_EQ(store.getCurrentPreset(), 4);
        EXPECT_TRUE(waitUntilShown(valuesOf(c.expected[3])))
            << storeprobe::shownRows(table).joinIntoString(", ").toStdString();
    }
}

TEST_F(StoreFrontFiles, AFileThatCannotBeAPresetFileWarnsAndChangesNothing)
{
    // Spaces after the root element are legal in XML, so the large file is refused for its size
    // alone. The padding already fills the limit, and the document in front of it takes the total
    // over.
    juce::MemoryBlock large;
    large.setSize(static_cast<std::size_t>(PresetFile::maxFileSize), false);
    large.fillWith(' ');
    const juce::File fixtures(PENTRIX_TEST_FIXTURES);

    // The list mixes wrong content, an empty file, too large a file, a path that does not exist
    // and a folder. Each one must be refused in the same way.
    const juce::File refused[] = {
        fixtures.getChildFile("not-xml.txt"),
        fixtures.getChildFile("missing-preset.xml"),
        fixtures.getChildFile("short-preset.xml"),
        fixtures.getChildFile("entity-bomb.xml"),
        write("empty.xml", {}),
        write("large.xml", juce::String(config_table_xml) + large.toString()),
        folder.getChildFile("absent.xml"),
        folder,
    };

    // Once in the default view and once in the master view, each with an edit a reset would lose.
    const auto loaded = write("loaded.xml", config_table_xml);
    for (bool masterView : {false, true})
    {
        // The second pass begins with a load that succeeds, so the refusals are also tried on a
        // store that already took its presets from a file.
        if (masterView)
            files.load(loaded);
        switchTo(masterView ? 6 : 3);
        pick(ccColumn, 2, masterView ? 66 : 33);
        // Taken after the edit, so a refused load that reset the store to either document would
        // show up as a difference.
        const auto before = describeStore(table);

        for (const auto& file : refused)
        {
            SCOPED_TRACE(file.getFileName() + (masterView ? " in the master view" : " in the default view"));
            std::unique_ptr<juce::XmlElement> document;
            // Reading the file directly gives the reason to expect. The warning must carry that
            // same text, which keeps the test free of the exact wording for each file.
            const auto reason = PresetFile::read(file, document).getErrorMessage();
            // A refused file must hand out no document at all, not even a partly read one.
            ASSERT_EQ(document, nullptr);

            files.load(file);

            const auto warning = takeWarning();
            ASSERT_TRUE(warning.has_value());
            EXPECT_EQ(warning->title, "error loading file!");
            EXPECT_EQ(warning->text, reason);
            EXPECT_EQ(describeStore(table), before);
        }
    }
}

TEST_F(StoreFrontFiles, FilesAtTheLimitsAreLoadedOrRefusedWithTheWarningAndTheStoreUnchanged)
{
    using namespace presetshapes;
    // The rule keeps channels within 1 to 16 and gives each button of the nine presets its own CC,
    // from 11 to 100. Button 10 of preset 6 gets channel 1 + 16 % 16 = 1 and CC 70, so mixed-up
    // presets or buttons cannot go unnoticed.
    const auto presets = presetsWhere([](int n, int k) { return ButtonMapping {k, 1 + (n + k) % 16, 10 * n + k}; });
    const auto limit = static_cast<std::size_t>(PresetFile::maxFileSize);
    // That is 100 elements: the root, and for each of nine presets the preset element and its ten
    // items.
    const auto elementsInAFile = static_cast<std::size_t>(1 + 9 * 11);
    // The number of elements that can still be added to a complete file before it holds exactly
    // maxElements.
    const auto extraToTheLimit = static_cast<std::size_t>(PresetFile::maxElements) - elementsInAFile;

    // Counting starts at 3 because an item already has Button, Ch and CC. A count of 5 adds only
    // x3 and x4.
    auto withAttributesOnFirstItem = [&](int count)
    {
        auto text = savedFile(presets);
        std::string attributes;
        for (int i = 3; i < count; ++i)
            attributes += " x" + std::to_string(i) + "=\"\"";
        // Skips the five characters of the tag's opening, so the new attributes, each led by a
        // space, come right after the element name.
        text.insert(text.find("<ITEM") + 5, attributes);
        return text;
    };
    // Spreads many attributes over small extra elements so that the total is exceeded while no
    // single element has more than 30. Dividing by 30 rounds down and the added 1 makes up for it:
    // a total of 100 would take 4 elements with 120 attributes.
    auto withAttributesSpread = [&](int elements, int each)
    {
        auto text = savedFile(presets);
        std::string extra;
        for (int e = 0; e < elements; ++e)
        {
            extra += "<a";
            for (int i = 0; i < each; ++i)
                extra += " x" + std::to_string(i) + "=\"\"";
            extra += "/>";
        }
        // Placed before the root's closing tag, the extra elements follow the presets as siblings
        // and the document stays well formed.
        text.insert(text.find("</PRESET_DATA>"), extra);
        return text;
    };
    auto withChannelBytes = [&](const std::string& bytes)
    {
        auto text = savedFile(presets);
        // Skips the four characters up to and including the opening quote, then replaces
        // everything before the closing quote. Only the first channel in the file changes.
        const auto at = text.find("Ch=\"") + 4;
        text.replace(at, text.find('"', at) - at, bytes);
        return text;
    };

    struct Case
    {
        const char* name;
        // A std::string keeps its own length, which the case with a NUL byte needs. A plain C
        // string would end there and lose the bytes that matter.
        std::string bytes;
        const char* refusal; // nullptr: the file loads
    };
    // Several limits are tested as a pair, one file exactly at the limit that loads and one just
    // past it that is refused. The files built to 1 MB that are refused must fail on elements,
    // attributes or depth, not on size.
    const Case cases[] = {
        {"many siblings at 1 MB", manySiblings(limit), "more elements"},
        {"one element with every attribute that fits into 1 MB", manyAttributes(limit), "more attributes"},
        {"nested as deep as 1 MB goes", deeplyNested(limit), "nested too deeply"},
        {"a complete file padded with elements to 1 MB", paddedValidFile(presets, limit), "more elements"},
        {"a complete file of exactly 1 MB", paddedTo(savedFile(presets), limit), nullptr},
        {"a complete file one byte over 1 MB", paddedTo(savedFile(presets), limit + 1), "larger than a preset file"},
        {"as many elements as allowed", withExtraElements(presets, extraToTheLimit), nullptr},
        {"one element more", withExtraElements(presets, extraToTheLimit + 1), "more elements"},
        {"as deep as allowed", withDepth(presets, PresetFile::maxDepth), nullptr},
        {"one level deeper", withDepth(presets, PresetFile::maxDepth + 1), "nested too deeply"},
        {"as many attributes on an element as allowed", withAttributesOnFirstItem(PresetFile::maxAttributesPerElement),
         nullptr},
        {"one attribute more on an element", withAttributesOnFirstItem(PresetFile::maxAttributesPerElement + 1),
         "more attributes"},
        {"more attributes in all than allowed", withAttributesSpread(PresetFile::maxAttributes / 30 + 1, 30),
         "more attributes"},
        // Overlong '7': a reader that decodes it leniently makes a channel of it, or of nothing.
        {"a channel written as an overlong form", withChannelBytes("\xc0\xb7"), "not UTF-8"},
        {"a complete file followed by NUL and bytes that are not UTF-8",
         savedFile(presets) + std::string("\x00\xff\xfe", 3), "not UTF-8"},
        {"a surrogate in a value", withChannelBytes("1\xed\xa0\x80"), "not UTF-8"},
        {"a code point past U+10FFFF in a value", withChannelBytes("1\xf4\x90\x80\x80"), "not UTF-8"},
    };

    switchTo(5);
    // The first cases are all refusals, so this edit must still be there after each of them.
    pick(ccColumn, 3, 99);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile("shape.xml");
        // Writes the raw bytes with an explicit length, with no text conversion that could repair
        // or cut the malformed cases.
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        const auto before = describeStore(table);

        files.load(file);

        if (c.refusal != nullptr)
        {
            const auto warning = takeWarning();
            ASSERT_TRUE(warning.has_value());
            EXPECT_EQ(warning->title, "error loading file!");
            // Only part of the text is compared, enough to tell which limit refused the file.
            EXPECT_TRUE(warning->text.contains(c.refusal)) << warning->text;
            EXPECT_EQ(describeStore(table), before);
            continue;
        }

        EXPECT_TRUE(noWarning());
        // Only the ten buttons of each preset are kept, however many elements the file had.
        const auto& loaded = store.getPresets();
        EXPECT_EQ(describe(loaded), describe(presets));
        // Extra elements in the file must not turn into extra rows in the table.
        EXPECT_EQ(table.getNumRows(), SysexCodec::numButtons);
        EXPECT_TRUE(waitUntilShown(valuesOf(loaded[4])));
    }
}

TEST_F(StoreFrontFiles, AFailedSaveWarnsWithTheReasonAndLeavesTheFileThatWasThere)
{
    const auto existing = write("presets.xml", "<PRESET_DATA/>");
    const auto document = PresetDocument::createPresetFile(store.getPresets());
    // Three ways to fail: the target is a folder, its parent folder does not exist, or its parent
    // is a file.
    const juce::File targets[] = {
        folder,
        folder.getChildFile("missing").getChildFile("presets.xml"),
        existing.getChildFile("presets.xml"),
    };

    switchTo(5);
    const auto before = describeStore(table);

    for (const auto& target : targets)
    {
        SCOPED_TRACE(target.getFullPathName());
        // Writing directly first tells which reason the store's own save must report. Both
        // attempts fail on the same target, so the first does not affect the second.
        const auto reason = PresetFile::write(*document, target).getErrorMessage();
        // An empty message is what a successful write returns, so this makes sure the target
        // really fails.
        ASSERT_TRUE(reason.isNotEmpty());

        files.save(target);

        const auto warning = takeWarning();
        ASSERT_TRUE(warning.has_value());
        EXPECT_EQ(warning->title, "error saving file!");
        EXPECT_EQ(warning->text, reason);
        EXPECT_EQ(existing.loadFileAsString(), "<PRESET_DATA/>");
        // The only entry is the existing file, so the failed saves created neither the missing
        // folder nor a leftover temporary file.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ(describeStore(table), before);
    }
}

TEST(AlertBoxMessages, AWarningIsABoxWithItsTitleItsTextAndOneOkButton)
{
    // Looks for the box among the desktop's top-level components, because warn gives no handle to
    // it. The result is nullptr when no box is open, which both waits below use.
    const auto openAlert = []() -> juce::AlertWindow*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                return alert;
        return nullptr;
    };

    // The AlertBoxMessages object is a temporary that is gone after this statement, so the box
    // must be able to open and stay open without it.
    AlertBoxMessages().warn("error loading file!", "The file is empty.");

    ASSERT_TRUE(runLoopUntil([&] { return openAlert() != nullptr; }));
    auto* alert = openAlert();
    EXPECT_EQ(alert->getName(), "error loading file!");
    // The box says its title and text together, as "title. text".
    EXPECT_EQ(alert->getDescription(), "error loading file!. The file is empty.");
    juce::StringArray buttons;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            buttons.add(button->getButtonText());
    // Comparing whole arrays checks the number of buttons together with the label.
    EXPECT_EQ(buttons, juce::StringArray("OK"));

    // Closing takes effect through the message loop. Waiting for the box to disappear keeps it
    // from being found by later tests in the same process.
    alert->exitModalState(0);
    EXPECT_TRUE(runLoopUntil([&] { return openAlert() == nullptr; }));
}
