// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyPresses.h"
#include "PanelLayout.h"
#include "PanelRig.h"
#include "PresetFile.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::sim;

// The six command buttons and the preset row, clicked on the whole panel with a simulated module
// on virtual ports and scripted file dialogs.

namespace
{
using Bytes = VirtualMidiBus::Bytes;

/** A PresetDump spelled out byte by byte, as the module expects it. */
Bytes presetDumpBytes(const Preset& preset, int presetIndex)
{
    // Written out without the codec's build() or encodePresetDump(), so that a mistake there
    // cannot cancel itself out in a comparison. `presetIndex` counts from 0, and the values are
    // not masked, so they must fit in seven bits.
    Bytes bytes {0xf0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(presetIndex)};
    for (const auto& button : preset.buttons)
    {
        bytes.push_back(static_cast<std::uint8_t>(button.ch));
        bytes.push_back(static_cast<std::uint8_t>(button.cc));
    }
    bytes.push_back(0xf7);
    return bytes;
}

// The commands that need an output port, by the names click() takes. "upload" is the one that
// sends all nine presets, "upload preset" the one for the chosen preset.
const char* const deviceCommands[] = {"download preset", "upload preset", "download all presets", "upload"};
} // namespace

TEST(Commands, RequestAndUploadActOnTheChosenPreset)
{
    // Preset 9 is the upper end: index 8 is the highest that a PresetDump may name.
    for (const int number : {3, 9})
    {
        SCOPED_TRACE(number);
        const int index = number - 1;
        // Two different sets: `first` is what the editor fetches on connecting, `later` what the
        // module holds by the time of the download. They show where each preset on the panel came
        // from.
        const auto first = randomPresets(41), later = randomPresets(43);
        PanelRig rig(first);
        rig.chooseOutput(PanelRig::moduleOutId);
        ASSERT_TRUE(rig.settle());
        // Choosing the output has by itself brought the module's presets over. The check below
        // that the other eight stay as they were starts from this.
        ASSERT_TRUE(samePresets(rig.presetsStored(), first));

        rig.module.withModule([&](SimulatedModule& m) { m.setPresets(later); });
        // Drops the messages of the handshake and the first dump, so that the list below begins
        // with the request.
        rig.bus.clearSent(PanelRig::moduleOut);
        rig.clickPreset(number);
        rig.click("download preset");
        ASSERT_TRUE(rig.settle());

        // The request, then the acknowledgement of the module's answer, which replaces that preset only.
        const auto sent = rig.sentTo(PanelRig::moduleOut);
        // An ASSERT, as both entries are read by index next.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], Bytes({0xf0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(index), 0xf7}));
        EXPECT_EQ(sent[1], Bytes({0xf0, 0x65, 0x44, 0x44, 0xf7}));
        // The module has changed all nine by now, so a preset other than the chosen one that was
        // fetched too would show up as `later`.
        for (int p = 0; p < SysexCodec::numPresets; ++p)
            EXPECT_TRUE(samePreset(rig.presetsStored()[p], (p == index ? later : first)[p])) << "preset " << p + 1;
        EXPECT_TRUE(samePreset(rig.presetShown(), later[index]));

        rig.editCell(2, 0, 16);
        rig.editCell(3, 9, 127);
        // A copy taken after both edits, as both the expected bytes and the module's final state
        // are compared with it.
        const auto edited = rig.presetsStored()[index];
        ASSERT_EQ(edited.buttons[0].ch, 16);
        rig.bus.clearSent(PanelRig::moduleOut);
        rig.click("upload preset");
        ASSERT_TRUE(rig.settle());

        // Exactly one message: the whole preset, with no request or acknowledgement around it.
        EXPECT_EQ(rig.sentTo(PanelRig::moduleOut), std::vector<Bytes>({presetDumpBytes(edited, index)}));
        EXPECT_TRUE(samePreset(rig.module.getPresets()[index], edited));
    }
}

TEST(Commands, UploadAllSendsTheNinePresetsWhicheverIsChosen)
{
    PanelRig rig(randomPresets(47));
    // No handshake, so no dump: the panel keeps its defaults and the module its own presets.
    rig.module.withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noProbeReply); });
    // Chosen after the silence is set, because choosing the port is what starts the handshake.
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
        for (int p = 0; p < SysexCodec::numPresets; ++p)
            expected.push_back(presetDumpBytes(rig.presetsStored()[p], p));
        // Comparing whole lists also fixes the order, preset 1 first, and that nothing else is
        // sent.
        EXPECT_EQ(rig.sentTo(PanelRig::moduleOut), expected);
        // The module began with random presets of its own, so equality here means that all nine
        // were replaced.
        EXPECT_TRUE(samePresets(rig.module.getPresets(), rig.presetsStored()));
    }
}

TEST(Commands, DeviceCommandsSendNothingWithNoOutputPortOpenAndSayWhy)
{
    struct Case
    {
        const char* name;
        // Chosen one after the other. The second case goes from a port that opens to one that does
        // not, and so also shows that the first is no longer written to.
        std::vector<int> outputsChosen;
        const char* notice;
    };
    const Case cases[] = {
        {"right after start", {}, "Nothing sent: no MIDI output port is chosen."},
        {"after an output that cannot be opened",
         {PanelRig::moduleOutId, PanelRig::brokenOutId},
         "Nothing sent: the MIDI output Broken Out (cannot be opened) is not open."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        for (const int id : c.outputsChosen)
            rig.chooseOutput(id);
        ASSERT_TRUE(rig.settle());
        // Choosing the module's port has already sent it messages; they must not count against the
        // commands.
        for (const auto& output : rig.bus.getOutputNames())
            rig.bus.clearSent(output);
        // The module's log is not cleared, so the test compares its length instead of expecting it
        // to be empty.
        const auto heardBefore = rig.module.getReceivedNames().size();

        for (const auto* command : deviceCommands)
        {
            // Hidden before each click, so that the notice of the command before cannot pass for
            // this one's.
            rig.panel->getNotice().hide();
            rig.click(command);
            const auto& notice = rig.panel->getNotice();
            EXPECT_TRUE(notice.isVisible()) << command;
            EXPECT_EQ(notice.getText(), c.notice) << command;
        }
        // Lets anything still under way arrive before the test claims that nothing was sent.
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

    // No file is set for either dialog, which stands for a cancel. The counts below show that both
    // dialogs did open, so the presets are not unchanged merely because the clicks were ignored.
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
    // An ASSERT, as parseXML() gives a null pointer for a file it cannot parse and the tag name is
    // read next.
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getTagName(), "PRESET_DATA");

    // Whatever changes in between, loading brings back what was saved.
    rig.editCell(2, 0, 9);
    // The first edit went into preset 1, the next goes into preset 2, so loading has to restore a
    // preset in the background as well as the one on show.
    rig.clickPreset(2);
    rig.editCell(3, 4, 99);
    rig.dialogs->fileToOpen = rig.dialogs->fileToSave;
    rig.click("load");
    ASSERT_TRUE(rig.settle());

    // No output was chosen, so the presets saved at the start were the defaults.
    EXPECT_TRUE(samePresets(rig.presetsStored(), fixtures::defaultPresets()));
    EXPECT_TRUE(samePreset(rig.presetShown(), fixtures::defaultPresets()[1]));
}

TEST(Commands, LoadingAFileKeepsTheChosenPreset)
{
    ScratchFolder scratch;
    const auto inFile = randomPresets(53);
    juce::XmlElement root("PRESET_DATA");
    for (int p = 0; p < SysexCodec::numPresets; ++p)
    {
        // The file is spelled out here instead of being saved by the editor, which ties the test
        // to the format itself: elements PRESET1 to PRESET9, numbered from 1, with an ITEM for
        // each button. The root owns the elements made in it, so the plain pointers need no
        // deleting.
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
    // Chosen before loading, and not preset 1, so that a load which fell back to the first preset
    // would be noticed.
    rig.clickPreset(4);
    rig.dialogs->fileToOpen = file;
    rig.click("load");
    ASSERT_TRUE(rig.settle());

    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        EXPECT_EQ(rig.presetButton(n).getToggleState(), n == 4) << n;
    // The panel and its store are both asked for the number. They count from 1, the lists of
    // presets from 0, so preset 4 is inFile[3].
    EXPECT_EQ(rig.panel->getSelectedPreset(), 4);
    EXPECT_EQ(rig.panel->getPresetStore().getCurrentPreset(), 4);
    EXPECT_TRUE(samePresets(rig.presetsStored(), inFile));
    EXPECT_TRUE(samePreset(rig.presetShown(), inFile[3]));

    // Choosing another preset afterwards must show the file's values too, not those from before
    // the load.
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
    // The refused clicks must not upset the dialog that was already open: its save still goes
    // through.
    EXPECT_TRUE(rig.dialogs->fileToSave.existsAsFile());

    // Once it is closed, the next click opens one again.
    rig.click("load");
    EXPECT_EQ(rig.dialogs->openDialogsOpened, 1);
}

TEST(Commands, ASaveWritesWhatWasShownAtTheClickWhateverArrivesWhileTheDialogIsOpen)
{
    ScratchFolder scratch;
    const auto module = randomPresets(41), pasted = randomPresets(42);
    PanelRig rig(module);
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());
    rig.editCell(3, 1, 101);
    // The module's presets with the one edit on top; this, and nothing that comes later, is what
    // the file has to hold.
    const auto shown = rig.presetsStored();
    // What the panel must hold once the dialog has closed: the download replaces all nine presets,
    // the edit included, and the paste then puts its own over preset 1.
    auto afterwards = module;
    afterwards.set(0, pasted[0]);

    // Both rounds start from `shown`, as the load that ends the first one has brought it back.
    for (const auto& name : {"presets.xml", "presets.syx"})
    {
        SCOPED_TRACE(name);
        rig.dialogs->fileToSave = scratch.folder.getChildFile(name);
        // Behind the dialog the module sends its presets, and the user pastes over preset 1.
        rig.dialogs->whileOpen = [&rig, &pasted]
        {
            rig.click("download all presets");
            // The download has to be complete before the paste, or the arriving dump would
            // overwrite preset 1 again.
            EXPECT_TRUE(rig.settle());
            juce::SystemClipboard::copyTextToClipboard(PresetFile::presetText(pasted[0], 1));
            press(rig, ctrl('v'));
        };
        rig.click("save");

        EXPECT_EQ(rig.messages->takeText(), "");
        EXPECT_TRUE(samePresets(rig.presetsStored(), afterwards));
        // The save wrote the state at the click, so it must not mark the newer state as saved.
        EXPECT_TRUE(rig.panel->getPresetStore().hasUnsavedPresets()) << "the paste is in no file";

        rig.dialogs->fileToOpen = rig.dialogs->fileToSave;
        rig.click("load");
        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(samePresets(rig.presetsStored(), shown)) << "the file holds what was shown at the click";
    }
}

//==============================================================================
// The keyboard's commands, each against the button it stands for.

namespace
{
struct KeyCommand
{
    // Refers to the layout's own entry, not to a copy: the test below tells the file commands from
    // the others by comparing addresses.
    const PanelLayout::CommandButton& button;
    juce::KeyPress key;
    const char* keyName;
};

std::vector<KeyCommand> keyCommands()
{
    // With `true` as its second argument ctrl() adds Shift, which here turns a command for the
    // chosen preset into the one for all presets.
    return {
        {PanelLayout::save, ctrl('s'), "Ctrl+S"},
        {PanelLayout::load, ctrl('o'), "Ctrl+O"},
        {PanelLayout::uploadPreset, ctrl('u'), "Ctrl+U"},
        {PanelLayout::uploadAllPresets, ctrl('u', true), "Ctrl+Shift+U"},
        {PanelLayout::requestPreset, ctrl('r'), "Ctrl+R"},
        {PanelLayout::requestAllPresets, ctrl('r', true), "Ctrl+Shift+R"},
    };
}

/** What a command did: the bytes on the module's port and the dialogs it opened. */
juce::String effectOf(PanelRig& rig, const std::function<void()>& command)
{
    rig.bus.clearSent(PanelRig::moduleOut);
    // The counters run on for as long as the rig lives, so only the difference from these values
    // belongs to the command.
    const int saves = rig.dialogs->saveDialogsOpened, opens = rig.dialogs->openDialogsOpened;
    command();
    EXPECT_TRUE(rig.settle());

    // Everything goes into one string, so that two effects can be compared at once. A save whose
    // dialog opens gives "save dialogs 1 | open dialogs 0"; messages sent stand in front of that,
    // in hex.
    juce::StringArray effect;
    for (const auto& message : rig.sentTo(PanelRig::moduleOut))
        effect.add(fixtures::hex(message));
    effect.add("save dialogs " + juce::String(rig.dialogs->saveDialogsOpened - saves));
    effect.add("open dialogs " + juce::String(rig.dialogs->openDialogsOpened - opens));
    return effect.joinIntoString(" | ");
}
} // namespace

TEST(Commands, EachKeyDoesWhatItsButtonDoesAndItsTooltipNamesIt)
{
    for (const bool outputOpen : {true, false})
    {
        SCOPED_TRACE(outputOpen ? "output open" : "no output open");
        PanelRig rig(randomPresets(59));
        if (outputOpen)
            rig.chooseOutput(PanelRig::moduleOutId);
        ASSERT_TRUE(rig.settle());
        rig.clickPreset(3);
        // The focus on a port list: the keys the list does not use reach the panel.
        rig.panel->getMidiInputList().grabKeyboardFocus();

        for (const auto& command : keyCommands())
        {
            SCOPED_TRACE(command.keyName);
            auto& button = rig.commandButton(command.button.name);
            EXPECT_EQ(button.getTooltip(), juce::String(command.button.text) + " (" + command.keyName + ")");

            // Button and key run on the same rig, one after the other. That is fair because the
            // first leaves nothing changed: a download brings what the panel already holds, an
            // upload stores what the module already has, and a dialog without a file is a cancel.
            const auto byButton = effectOf(rig, [&] { rig.click(command.button.name); });
            const auto byKey = effectOf(rig, [&] { press(rig, command.key); });
            EXPECT_EQ(byKey, byButton);
            // Without an output port the device commands do nothing; the file commands open their dialog.
            const bool fileCommand = &command.button == &PanelLayout::save || &command.button == &PanelLayout::load;
            // The string is that of a command with no effect, and the comparison binds both ways:
            // without a port the four device commands must do nothing, and in the other cases a
            // command must do something. Otherwise a key and a button that both failed would count
            // as equal.
            EXPECT_EQ(byKey == "save dialogs 0 | open dialogs 0", !outputOpen && !fileCommand) << byKey;
        }
    }
}

TEST(Commands, KeysOneToNineChooseThePresetExceptWhileAListIsOpen)
{
    PanelRig rig(randomPresets(73));
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());

    // Ends on preset 1, which the checks after the loop expect to be still chosen.
    for (const int number : {5, 9, 1})
    {
        // The key code of a digit is its character, so '0' + 5 is the key 5.
        press(rig, juce::KeyPress('0' + number));
        EXPECT_EQ(rig.panel->getSelectedPreset(), number);
        for (int n = 1; n <= SysexCodec::numPresets; ++n)
            EXPECT_EQ(rig.presetButton(n).getToggleState(), n == number) << n;
        EXPECT_TRUE(samePreset(rig.presetShown(), randomPresets(73)[number - 1]));
        EXPECT_EQ(rig.presetButton(number).getTooltip(),
                  "Preset " + juce::String(number) + " (" + juce::String(number) + ")");
    }

    rig.panel->getMidiOutputList().showPopup();
    // The list opens through the message loop, so the test waits for it; a 7 pressed too early
    // would reach the panel and choose preset 7.
    ASSERT_TRUE(runLoopUntil([&] { return rig.panel->getMidiOutputList().isPopupActive(); }));
    press(rig, juce::KeyPress('7'));
    juce::PopupMenu::dismissAllActiveMenus();
    // The list must be closed before the next key, or Ctrl+4 might do nothing just because the
    // list is open.
    ASSERT_TRUE(runLoopUntil([&] { return !rig.panel->getMidiOutputList().isPopupActive(); }));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 1);
    EXPECT_TRUE(rig.presetButton(1).getToggleState());

    // With a modifier a digit is no preset key.
    press(rig, ctrl('4'));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 1);
}

TEST(Commands, AFileKeyWhileAFileDialogIsOpenOpensNoSecondOne)
{
    ScratchFolder scratch;
    PanelRig rig;
    rig.dialogs->fileToSave = scratch.folder.getChildFile("presets.xml");
    rig.dialogs->whileOpen = [&rig]
    {
        // The same keys that work on the panel otherwise, pressed while the first dialog is still
        // open.
        press(rig, ctrl('s'));
        press(rig, ctrl('o'));
    };
    press(rig, ctrl('s'));

    // The outer Ctrl+S accounts for the one save dialog; the two keys pressed behind it add none,
    // and its file is still written.
    EXPECT_EQ(rig.dialogs->saveDialogsOpened, 1);
    EXPECT_EQ(rig.dialogs->openDialogsOpened, 0);
    EXPECT_TRUE(rig.dialogs->fileToSave.existsAsFile());
}
