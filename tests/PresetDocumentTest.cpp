// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFixtures.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
// The text must be well-formed: anything else gives null, with the failure recorded here, and the
// callers use the result directly.
std::unique_ptr<juce::XmlElement> parse(const char* text)
{
    auto xml = juce::XmlDocument::parse(juce::String(text));
    EXPECT_NE(xml, nullptr);
    return xml;
}

// Joins the attributes in the order they stand in the element, as in "Ch=99,CC=99", so a
// comparison also notices a changed order or an attribute too many.
juce::String attributesOfItem(const juce::XmlElement& item)
{
    juce::StringArray attributes;
    for (int i = 0; i < item.getNumAttributes(); ++i)
        attributes.add(item.getAttributeName(i) + "=" + item.getAttributeValue(i));
    return attributes.joinIntoString(",");
}

// One group per child, separated by spaces. The children's tag names do not appear.
juce::String attributesOf(const juce::XmlElement& element)
{
    juce::StringArray parts;
    for (auto* item : element.getChildIterator())
        parts.add(attributesOfItem(*item));
    return parts.joinIntoString(" ");
}
} // namespace

// In the default document the channel is the preset's number and the CC is the button's: for p = 2
// and k = 4 the mapping is button 5, channel 3, CC 5.
TEST(PresetDocument, DefaultDocumentGivesNineRecordsOfTenButtons)
{
    const auto presets = fixtures::defaultPresets();
    // Asserted, not just expected, because the loop below indexes up to this size.
    ASSERT_EQ(presets.size(), SysexCodec::numPresets);
    for (int p = 0; p < SysexCodec::numPresets; ++p)
    {
        ASSERT_EQ(presets[p].buttons.size(), SysexCodec::numButtons);
        // The extra parentheses around the braced value are needed: without them the preprocessor
        // would split the macro's arguments at the commas.
        for (int k = 0; k < SysexCodec::numButtons; ++k)
            EXPECT_EQ(presets[p].buttons[k], (ButtonMapping {k + 1, p + 1, k + 1}));
    }
}

// Neither the Button attribute nor the child's tag name decides where an element goes; its place
// among its siblings does.
TEST(PresetDocument, ElementsPairWithRecordsByPositionOnly)
{
    // The Button values 7, none and 01 disagree with the positions 1, 2 and 3, and the third child
    // is an X, not an ITEM, so reading either of them would give other records.
    auto shuffled = parse(R"(<R><PRESET1><ITEM Button="7" Ch="3" CC="30"/><ITEM Ch="4" CC="40"/>
                             <X Button="01" CC="50"/></PRESET1></R>)");
    const auto presets = PresetDocument::readPresets(*shuffled);

    // Three children give three buttons; reading does not fill a record up to ten.
    ASSERT_EQ(presets[0].buttons.size(), 3);
    EXPECT_EQ(presets[0].buttons[0], (ButtonMapping {1, 3, 30}));
    EXPECT_EQ(presets[0].buttons[1], (ButtonMapping {2, 4, 40}));
    EXPECT_EQ(presets[0].buttons[2], (ButtonMapping {3, 0, 50})) << "a missing Ch reads as 0";
    for (int p = 1; p < SysexCodec::numPresets; ++p)
        EXPECT_TRUE(presets[p].buttons.isEmpty()) << "missing PRESET" << p + 1 << " gives an empty record";
}

// Writing must fit an existing document without changing its shape: no children, presets or order
// of attributes may be added, removed or moved.
TEST(PresetDocument, WritingRecordsTouchesOnlyTheFirstTenChildrenThatExist)
{
    // PRESET1 has one child more than there are buttons, PRESET2 has too few, and PRESET3 and
    // later are absent.
    auto document = parse(R"(<R>
        <PRESET1><I Button="01" Ch="1" CC="1" Extra="x"/><I/><I/><I/><I/><I/><I/><I/><I/><I/><I Ch="99" CC="99"/></PRESET1>
        <PRESET2><I Ch="1" CC="1"/><I Ch="1" CC="2"/></PRESET2>
    </R>)");
    // A fixed seed, so each run writes the same values.
    juce::Random random(11);
    const auto presets = fixtures::randomPresets(random);

    PresetDocument::writePresets(*document, presets);

    // findPreset counts from 1, while the records count from 0: PRESET1 belongs to presets[0].
    auto* preset1 = PresetDocument::findPreset(document.get(), 1);
    ASSERT_EQ(preset1->getNumChildElements(), 11);
    for (int j = 0; j < SysexCodec::numButtons; ++j)
    {
        auto* item = preset1->getChildElement(j);
        // Compared as text, because the first child began with "01" and must now read "1"; as
        // integers both would be equal.
        EXPECT_EQ(item->getStringAttribute("Button"), juce::String(j + 1));
        EXPECT_EQ(item->getIntAttribute("Ch"), presets[0].buttons[j].ch);
        EXPECT_EQ(item->getIntAttribute("CC"), presets[0].buttons[j].cc);
    }
    // Index 3 is the fourth attribute, after Button, Ch and CC. Had the three been removed and
    // added again, Extra would have moved to the front.
    EXPECT_EQ(preset1->getChildElement(0)->getAttributeName(3), "Extra") << "existing attributes keep their place";
    EXPECT_EQ(attributesOfItem(*preset1->getChildElement(10)).toStdString(), "Ch=99,CC=99") << "the eleventh is left";

    auto* preset2 = PresetDocument::findPreset(document.get(), 2);
    ASSERT_EQ(preset2->getNumChildElements(), 2) << "no element is added";
    EXPECT_EQ(preset2->getChildElement(1)->getIntAttribute("CC"), presets[1].buttons[1].cc);
    EXPECT_EQ(PresetDocument::findPreset(document.get(), 3), nullptr);
}

// Each variant starts from its own parse, since removing a child changes the tree it is taken
// from.
TEST(PresetDocument, CompletenessNeedsAllNinePresetsWithTenChildren)
{
    const auto full = DefaultDocument::parse();
    EXPECT_TRUE(PresetDocument::isComplete(*full));

    auto missing = DefaultDocument::parse();
    // The second argument deletes the removed element as well; without it the element would be
    // left to the caller.
    missing->removeChildElement(PresetDocument::findPreset(missing.get(), 7), true);
    EXPECT_FALSE(PresetDocument::isComplete(*missing));

    auto shortPreset = DefaultDocument::parse();
    auto* preset9 = PresetDocument::findPreset(shortPreset.get(), 9);
    // Index 9 is the tenth child, so nine remain, one too few.
    preset9->removeChildElement(preset9->getChildElement(9), true);
    EXPECT_FALSE(PresetDocument::isComplete(*shortPreset));
}

// The file is built from the records alone and has a fixed shape of nine times ten, however many
// buttons a record holds.
TEST(PresetDocument, PresetFileDocumentHoldsTenItemsPerPresetFromTheRecords)
{
    auto presets = fixtures::defaultPresets();
    // getReference gives the record in the array itself; operator[] would give a copy, and the
    // change would be lost.
    presets.getReference(3).buttons.add({11, 5, 55});  // an eleventh button is not written
    // Drops the buttons at index 5 to 9, the sixth to the tenth, from PRESET5.
    presets.getReference(4).buttons.removeRange(5, 5); // missing buttons are written as 0

    const auto file = PresetDocument::createPresetFile(presets);

    EXPECT_EQ(file->getTagName(), "PRESET_DATA");
    ASSERT_EQ(file->getNumChildElements(), 9);
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        auto* element = file->getChildElement(n - 1);
        EXPECT_EQ(element->getTagName(), "PRESET" + juce::String(n));
        ASSERT_EQ(element->getNumChildElements(), 10);
    }
    EXPECT_EQ(attributesOf(*file->getChildElement(0)).toStdString(),
              "Button=1,Ch=1,CC=1 Button=2,Ch=1,CC=2 Button=3,Ch=1,CC=3 Button=4,Ch=1,CC=4 Button=5,Ch=1,CC=5 "
              "Button=6,Ch=1,CC=6 Button=7,Ch=1,CC=7 Button=8,Ch=1,CC=8 Button=9,Ch=1,CC=9 Button=10,Ch=1,CC=10");
    // The eighth button of PRESET5, one of those removed. The default of -1 would show if the
    // attribute were missing, so 0 proves that it was written.
    EXPECT_EQ(file->getChildElement(4)->getChildElement(7)->getIntAttribute("Ch", -1), 0);
}
