// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetStore.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

namespace
{
juce::String textOf(const juce::XmlElement* element)
{
    return element != nullptr ? element->toString(juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

using fixtures::switchTo;
} // namespace

TEST(PresetStore, StartsWithTheDefaultsInBothDocumentsAndNineRecords)
{
    PresetStore store;

    const auto defaults = fixtures::defaultPresets();
    ASSERT_EQ(store.getPresets().size(), 9);
    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(store.getPresets()[p].buttons, defaults[p].buttons) << "preset " << p + 1;

    const auto embedded = textOf(DefaultDocument::parse().get());
    EXPECT_EQ(textOf(store.getDefaultDocument()), embedded);
    EXPECT_EQ(textOf(store.getMasterDocument()), embedded);
    EXPECT_NE(store.getDefaultDocument(), store.getMasterDocument());

    ASSERT_NE(store.getPresetRows(), nullptr);
    EXPECT_EQ(store.getPresetRows(), store.getDefaultDocument()->getChildByName("PRESET1"));
    EXPECT_EQ(store.getRowCount(), 10);
    EXPECT_EQ(store.getPresetRows()->getChildElement(0)->getStringAttribute("Button"), "01");
    EXPECT_EQ(store.getCurrentPreset(), 1);
    EXPECT_FALSE(store.isShowingMaster());
}

TEST(PresetStore, SwitchingPresetsMovesTheTableAndChangesNothingElse)
{
    PresetStore store;
    const auto recordsBefore = store.getPresets();
    const auto defaultBefore = textOf(store.getDefaultDocument());
    const auto masterBefore = textOf(store.getMasterDocument());

    for (int preset : {3, 9, 3, 1, 5})
    {
        switchTo(store, preset);
        EXPECT_EQ(store.getCurrentPreset(), preset);
        EXPECT_EQ(store.getPresetRows(), store.getDefaultDocument()->getChildByName("PRESET" + juce::String(preset)));
        EXPECT_EQ(store.getPresetRows()->getChildElement(0)->getIntAttribute("Ch"), preset);
    }

    for (int p = 0; p < SysexCodec::numPresets; ++p)
        EXPECT_EQ(store.getPresets()[p].buttons, recordsBefore[p].buttons);
    EXPECT_EQ(textOf(store.getDefaultDocument()), defaultBefore);
    EXPECT_EQ(textOf(store.getMasterDocument()), masterBefore);
}

TEST(PresetStore, SettingTheCurrentPresetAloneDoesNotMoveTheTable)
{
    PresetStore store;
    const auto* rows = store.getPresetRows();
    store.choosePreset(4);
    EXPECT_EQ(store.getPresetRows(), rows);
}

TEST(PresetStore, WritingTheRecordsIntoTheMasterDocumentSwitchesTheTableToIt)
{
    PresetStore store;
    switchTo(store, 6);

    store.writeRecordsToMaster();

    EXPECT_TRUE(store.isShowingMaster());
    EXPECT_EQ(store.getCurrentPreset(), 6);
    EXPECT_EQ(store.getPresetRows(), store.getMasterDocument()->getChildByName("PRESET6"));
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        auto* element = store.getMasterDocument()->getChildByName("PRESET" + juce::String(n));
        for (int j = 0; j < SysexCodec::numButtons; ++j)
            EXPECT_EQ(element->getChildElement(j)->getStringAttribute("Button"), juce::String(j + 1));
    }

    // From now on a switch shows the master document.
    switchTo(store, 2);
    EXPECT_EQ(store.getPresetRows(), store.getMasterDocument()->getChildByName("PRESET2"));
}
