// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelRig.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

// The six command buttons and the preset row, clicked on the whole panel with a simulated module
// on virtual ports and scripted file dialogs.

namespace
{
using Bytes = VirtualMidiBus::Bytes;

/** A PresetDump spelled out byte by byte, as the module expects it. */
Bytes presetDumpBytes(const Preset& preset, int presetIndex)
{
    Bytes bytes {0xf0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(presetIndex)};
    for (const auto& button : preset.buttons)
    {
        bytes.push_back(static_cast<std::uint8_t>(button.ch));
        bytes.push_back(static_cast<std::uint8_t>(button.cc));
    }
    bytes.push_back(0xf7);
    return bytes;
}

const char* const deviceCommands[] = {"download preset", "upload preset", "download all presets", "upload"};
} // namespace

TEST(Commands, RequestAndUploadActOnTheChosenPreset)
{
    for (const int number : {3, 9})
    {
        SCOPED_TRACE(number);
        const int index = number - 1;
        const auto first = randomPresets(41), later = randomPresets(43);
        PanelRig rig(first);
        rig.chooseOutput(PanelRig::moduleOutId);
        ASSERT_TRUE(rig.settle());
        ASSERT_TRUE(samePresets(rig.presetsStored(), first));

        rig.module.withModule([&](SimulatedModule& m) { m.setPresets(later); });
        rig.bus.clearSent(PanelRig::moduleOut);
        rig.clickPreset(number);
        rig.click("download preset");
        ASSERT_TRUE(rig.settle());

        // The request, then the acknowledgement of the module's answer, which replaces that preset only.
        const auto sent = rig.sentTo(PanelRig::moduleOut);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], Bytes({0xf0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(index), 0xf7}));
        EXPECT_EQ(sent[1], Bytes({0xf0, 0x65, 0x44, 0x44, 0xf7}));
        for (int p = 0; p < 9; ++p)
            EXPECT_TRUE(samePreset(rig.presetsStored()[p], (p == index ? later : first)[p])) << "preset " << p + 1;
        EXPECT_TRUE(samePreset(rig.presetShown(), later[index]));

        rig.editCell(2, 0, 16);
        rig.editCell(3, 9, 127);
        const auto edited = rig.presetsStored()[index];
        ASSERT_EQ(edited.buttons[0].ch, 16);
        rig.bus.clearSent(PanelRig::moduleOut);
        rig.click("upload preset");
        ASSERT_TRUE(rig.settle());

        EXPECT_EQ(rig.sentTo(PanelRig::moduleOut), std::vector<Bytes>({presetDumpBytes(edited, index)}));
        EXPECT_TRUE(samePreset(rig.module.getPresets()[index], edited));
    }
}

TEST(Commands, UploadAllSendsTheNinePresetsWhicheverIsChosen)
{
    PanelRig rig(randomPresets(47));
    // No handshake, so no dump: the panel keeps its defaults and the module its own presets.
    rig.module.withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noProbeReply); });
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());

    for (const int number : {1, 5, 9})
    {
        SCOPED_TRACE(number);
        rig.clickPreset(number);
        rig.editCell(2, 1, number);
        rig.bus.clearSent(PanelRig::moduleOut);
        rig.click("upload");
        ASSERT_TRUE(rig.settle());

        std::vector<Bytes> expected;
        for (int p = 0; p < 9; ++p)
            expected.push_back(presetDumpBytes(rig.presetsStored()[p], p));
        EXPECT_EQ(rig.sentTo(PanelRig::moduleOut), expected);
        EXPECT_TRUE(samePresets(rig.module.getPresets(), rig.presetsStored()));
    }
}

TEST(Commands, DeviceCommandsAreSilentWithNoOutputPortOpen)
{
    struct Case
    {
        const char* name;
        std::vector<int> outputsChosen;
    };
    const Case cases[] = {
        {"right after start", {}},
        {"after an output that cannot be opened", {PanelRig::moduleOutId, PanelRig::brokenOutId}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        for (const int id : c.outputsChosen)
            rig.chooseOutput(id);
        ASSERT_TRUE(rig.settle());
        for (const auto& output : rig.bus.getOutputNames())
            rig.bus.clearSent(output);
        const auto heardBefore = rig.module.getReceivedNames().size();

        for (const auto* command : deviceCommands)
            rig.click(command);
        ASSERT_TRUE(rig.settle());

        for (const auto& output : rig.bus.getOutputNames())
            EXPECT_TRUE(rig.sentTo(output).empty()) << output;
        EXPECT_EQ(rig.module.getReceivedNames().size(), heardBefore);
    }
}

TEST(Commands, CancelledFileDialogsChangeNothing)
{
    PanelRig rig;
    rig.editCell(2, 0, 12);
    const auto before = rig.presetsStored();

    rig.click("save");
    rig.click("load");

    EXPECT_EQ(rig.dialogs->saveDialogsOpened, 1);
    EXPECT_EQ(rig.dialogs->openDialogsOpened, 1);
    EXPECT_TRUE(samePresets(rig.presetsStored(), before));
    EXPECT_EQ(rig.presetShown().buttons[0].ch, 12);
}

TEST(Commands, SavedFileLoadsBackTheSamePresets)
{
    ScratchFolder scratch;
    PanelRig rig;
    rig.dialogs->fileToSave = scratch.folder.getChildFile("right after start.xml");
    rig.click("save");
    ASSERT_TRUE(rig.dialogs->fileToSave.existsAsFile());
    const auto saved = juce::parseXML(rig.dialogs->fileToSave);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getTagName(), "PRESET_DATA");

    // Whatever changes in between, loading brings back what was saved.
    rig.editCell(2, 0, 9);
    rig.clickPreset(2);
    rig.editCell(3, 4, 99);
    rig.dialogs->fileToOpen = rig.dialogs->fileToSave;
    rig.click("load");
    ASSERT_TRUE(rig.settle());

    EXPECT_TRUE(samePresets(rig.presetsStored(), fixtures::defaultPresets()));
    EXPECT_TRUE(samePreset(rig.presetShown(), fixtures::defaultPresets()[1]));
}

TEST(Commands, LoadingAFileKeepsTheChosenPreset)
{
    ScratchFolder scratch;
    const auto inFile = randomPresets(53);
    juce::XmlElement root("PRESET_DATA");
    for (int p = 0; p < 9; ++p)
    {
        auto* preset = root.createNewChildElement("PRESET" + juce::String(p + 1));
        for (const auto& button : inFile[p].buttons)
        {
            auto* item = preset->createNewChildElement("ITEM");
            item->setAttribute("Button", button.buttonNumber);
            item->setAttribute("Ch", button.ch);
            item->setAttribute("CC", button.cc);
        }
    }
    const auto file = scratch.folder.getChildFile("presets.xml");
    ASSERT_TRUE(root.writeTo(file));

    PanelRig rig;
    rig.clickPreset(4);
    rig.dialogs->fileToOpen = file;
    rig.click("load");
    ASSERT_TRUE(rig.settle());

    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(rig.presetButton(n).getToggleState(), n == 4) << n;
    EXPECT_EQ(rig.panel->getSelectedPreset(), 4);
    EXPECT_EQ(rig.panel->getPresetTable().getCurrentPreset(), 4);
    EXPECT_TRUE(samePresets(rig.presetsStored(), inFile));
    EXPECT_TRUE(samePreset(rig.presetShown(), inFile[3]));

    rig.clickPreset(7);
    EXPECT_TRUE(samePreset(rig.presetShown(), inFile[6]));
}

TEST(Commands, AFileDialogThatIsOpenOpensNoSecondOne)
{
    ScratchFolder scratch;
    PanelRig rig;
    rig.dialogs->fileToSave = scratch.folder.getChildFile("presets.xml");

    // Behind the modal dialog the user clicks both file commands again.
    rig.dialogs->whileOpen = [&rig]
    {
        rig.click("save");
        rig.click("load");
    };
    rig.click("save");

    EXPECT_EQ(rig.dialogs->saveDialogsOpened, 1);
    EXPECT_EQ(rig.dialogs->openDialogsOpened, 0);
    EXPECT_TRUE(rig.dialogs->fileToSave.existsAsFile());

    // Once it is closed, the next click opens one again.
    rig.click("load");
    EXPECT_EQ(rig.dialogs->openDialogsOpened, 1);
}
