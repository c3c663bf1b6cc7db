// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorCommands.h"
#include "PanelRig.h"
#include "PresetFixtures.h"
#include "RecordedMessages.h"
#include "ScratchFolder.h"
#include "VirtualModule.h"

#include <gtest/gtest.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;
using namespace pentrix::sim;
using namespace pentrix::app;

// The commands without a window: a store, the module connection on the virtual bus with a simulated
// module behind "Pentrix Out", and what each command tells the user.

namespace
{
using Kind = CommandOutcome::Kind;
using Direction = ModuleConnection::Direction;
// Checks both ways a command reports: the CommandOutcome it returns at once, and the later one its
// callback puts into told. CommandsRig listens to the connection and passes each dump on to the
// commands, which bring it into the store. A test first calls choose to open the ports and run the
// handshake, then issues a command, then calls settle or waitForTold so that messages cross the
// bus and the message loop runs. What the module holds is judged through the store's marks as well
// as the texts.
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
// Milliseconds the commands wait for an answer. It has to stay well under the second that
// waitForTold allows, or the error for a missing answer would come too late to be seen.
constexpr int shortWait = 150;

class CommandsRig : public ModuleConnection::Listener
{
public:
    // Members are built in the order they are declared, so the bus exists before withPorts adds
    // the ports, and the ports exist before the simulated module is set up on them.
    explicit CommandsRig(const juce::Array<Preset>& modulePresets = SimulatedModule::defaultPresets())
        : module(withPorts(bus), PanelRig::moduleOut, PanelRig::moduleIn, SimulatedModule(modulePresets))
    {
        // The connection comes first because the commands are given a reference to it.
        connection = std::make_unique<ModuleConnection>(ports, *this);
        commands = std::make_unique<EditorCommands>(
            store, *connection, recorded, [this](const CommandOutcome& outcome) { told.push_back(outcome); },
            shortWait);
    }

    ~CommandsRig() override
    {
        // The commands go first, as they refer to the connection. Doing both here also keeps told
        // alive until they are gone: it is declared after them, so it would otherwise be destroyed
        // before the commands whose callback writes to it.
        commands.reset();
        connection.reset();
    }

    // The connection knows neither the store nor the commands, so without this hand-over a dump
    // would change nothing and a request would run out of time.
    void dumpArrived(const MidiInbox::Update& update) override { commands->dumpArrived(update); }

    /** Chooses the module's input and the output named, and lets the handshake run. */
    void choose(const juce::String& output)
    {
        // The input is opened first, so that it can already receive the module's reply when
        // opening the output sends the Probe.
        connection->choose(Direction::input, indexOf(Direction::input, PanelRig::moduleIn));
        connection->choose(Direction::output, indexOf(Direction::output, output));
        settle();
    }

    int indexOf(Direction direction, const juce::String& name) const
    {
        const auto names = connection->listedNames(direction);
        // Gives -1 for a name that is not listed.
        return names.indexOf(name);
    }

    void settle()
    {
        // One pass is not enough, since handling a message may send the next: the Probe brings a
        // ProbeReply, that brings the request for the presets, then come the dump and its
        // acknowledgement.
        for (int round = 0; round < 4; ++round)
        {
            bus.waitUntilDelivered(std::chrono::milliseconds(2000));
            PanelRig::handlePendingMessages();
        }
    }

    /** Runs the message loop until something is told, or a second has passed. */
    juce::String waitForTold()
    {
        const auto end = juce::Time::getMillisecondCounter() + 1000;
        while (told.empty() && juce::Time::getMillisecondCounter() < end)
        {
            settle();
            // Lets real time pass with the loop running, so that the commands' own wait can run
            // out.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        // The outcome stays in told. A test that waits a second time must clear told first, or it
        // gets the old text back at once.
        return told.empty() ? juce::String("(nothing told)") : told.front().text;
    }

    juce::StringArray sentNames(const juce::String& output) const
    {
        juce::StringArray names;
        // Takes in what was sent since the rig was built, the handshake's messages included.
        for (const auto& message : bus.getSent(output))
            names.add(SysexCodec::nameOf(message.data(), message.size()));
        return names;
    }

    VirtualMidiBus bus;
    VirtualMidiPorts ports {bus};
    VirtualModule module;
    std::shared_ptr<RecordedMessages::Record> messages = std::make_shared<RecordedMessages::Record>();
    RecordedMessages recorded {messages};
    PresetStore store;
    std::unique_ptr<ModuleConnection> connection;
    std::unique_ptr<EditorCommands> commands;
    std::vector<CommandOutcome> told;

private:
    // Static, because it runs in the initialiser list while the rig is still being built. It
    // returns the bus so that the call can stand as the module's first argument.
    static VirtualMidiBus& withPorts(VirtualMidiBus& bus)
    {
        for (const auto& name : {PanelRig::moduleIn, PanelRig::otherIn})
            bus.addInput(name);
        for (const auto& name : {PanelRig::moduleOut, PanelRig::otherOut, PanelRig::brokenOut})
            bus.addOutput(name);
        bus.setOutputFailsToOpen(PanelRig::brokenOut, true);
        return bus;
    }
};

using Command = CommandOutcome (*)(EditorCommands&);
// Lambdas without captures convert to one function pointer type, so they fit in a table. The names
// matter: the test for unanswered requests picks its rows by them, and a renamed row could drop
// out of it unnoticed.
const std::pair<const char*, Command> deviceCommands[] = {
    {"upload preset", [](EditorCommands& c) { return c.uploadPreset(3); }},
    {"upload all presets", [](EditorCommands& c) { return c.uploadAll(); }},
    {"request preset", [](EditorCommands& c) { return c.requestPreset(3); }},
    {"request all presets", [](EditorCommands& c) { return c.requestAll(); }},
    {"compare", [](EditorCommands& c) { return c.compare(); }},
};
} // namespace

TEST(EditorCommands, WithoutAnOpenOutputEveryDeviceCommandSaysWhyNothingWasSent)
{
    struct Case
    {
        const char* output;
        juce::String expected;
    };
    // A null output means choose is not called at all. The other output is listed and chosen but
    // refuses to open, and the text has to name it.
    const Case cases[] = {
        {nullptr, "Nothing sent: no MIDI output port is chosen."},
        {"Broken Out", "Nothing sent: the MIDI output Broken Out (cannot be opened) is not open."},
    };
    for (const auto& c : cases)
        for (const auto& [name, command] : deviceCommands)
        {
            SCOPED_TRACE(juce::String(name) + " with " + (c.output != nullptr ? c.output : "no output"));
            CommandsRig rig;
            if (c.output != nullptr)
                rig.choose(c.output);
            const auto outcome = command(*rig.commands);
            EXPECT_EQ(outcome.kind, Kind::failed);
            EXPECT_EQ(outcome.text, c.expected);
            // Delivers whatever may be under way before looking, so a message sent late would be
            // caught too.
            rig.settle();
            for (const auto& output : {PanelRig::moduleOut, PanelRig::otherOut, PanelRig::brokenOut})
                EXPECT_TRUE(rig.bus.getSent(output).empty()) << output;
            // The refusal is in the returned outcome and must not be told a second time.
            EXPECT_TRUE(rig.told.empty());
        }
}

TEST(EditorCommands, RequestsSayWhereTheyWentAndWhatCameBack)
{
    const auto onModule = randomPresets(7);
    CommandsRig rig(onModule);
    rig.choose(PanelRig::moduleOut);
    ASSERT_TRUE(samePresets(rig.store.getPresets(), onModule)) << "the handshake's dump";

    const auto later = randomPresets(8);
    // The module changes without sending anything, so the store still holds the first set. Each
    // value then shows which dump it came from.
    rig.module.withModule([&](SimulatedModule& m) { m.setPresets(later); });

    auto outcome = rig.commands->requestPreset(3);
    EXPECT_EQ(outcome.kind, Kind::waiting);
    EXPECT_EQ(outcome.text, "Asked Pentrix Out for preset 3" + ellipsis);
    EXPECT_EQ(rig.waitForTold(), "Preset 3 received.");
    // Presets are numbered from 1 and the array from 0: preset 3 is at index 2, and index 3 is its
    // untouched neighbour.
    EXPECT_TRUE(samePreset(rig.store.getPresets()[2], later[2]));
    EXPECT_TRUE(samePreset(rig.store.getPresets()[3], onModule[3])) << "only the preset asked for";

    rig.told.clear();
    outcome = rig.commands->requestAll();
    EXPECT_EQ(outcome.text, "Asked Pentrix Out for all presets" + ellipsis);
    EXPECT_EQ(rig.waitForTold(), "All nine presets received.");
    EXPECT_TRUE(samePresets(rig.store.getPresets(), later));
}

TEST(EditorCommands, ARequestNobodyAnswersEndsInAnErrorAfterTheWait)
{
    for (const auto& [name, command] : deviceCommands)
    {
        // Uploads do not wait for an answer, which leaves three of the five rows.
        if (!juce::String(name).startsWith("request") && juce::String(name) != "compare")
            continue;
        SCOPED_TRACE(name);
        CommandsRig rig;
        // Nothing listens behind the other output.
        rig.choose(PanelRig::otherOut);
        const auto before = rig.store.getPresets();
        // The handshake got no reply here, yet the command still goes out: an open output is
        // enough.
        EXPECT_EQ(command(*rig.commands).kind, Kind::waiting);
        EXPECT_EQ(rig.waitForTold(), "No answer to the request within " + juce::String(shortWait) + " ms.");
        EXPECT_EQ(rig.told.front().kind, Kind::failed);
        EXPECT_TRUE(samePresets(rig.store.getPresets(), before));
        EXPECT_EQ(rig.sentNames(PanelRig::otherOut).size(), 2) << "the Probe, then the request";
    }
}

TEST(EditorCommands, AnUploadIsSentButHeldOnlyOnceTheModuleShowsIt)
{
    CommandsRig rig;
    rig.choose(PanelRig::moduleOut);
    // An edit applies to the preset shown, so this has to come first. Button 0 of preset 3 then
    // moves from channel 3 to 12.
    rig.store.showPreset(3);
    rig.store.edit(0, PresetStore::Column::channel, 12);
    ASSERT_TRUE(rig.store.differsFromModule(3));

    const auto outcome = rig.commands->uploadPreset(3);
    EXPECT_EQ(outcome.kind, Kind::done);
    EXPECT_EQ(outcome.text, "Preset 3 sent to Pentrix Out.");
    rig.settle();
    EXPECT_EQ(rig.module.getPresets()[2].buttons[0].ch, 12) << "the module got it";
    // Gone out is not held: the mark stays, as "sent, not confirmed", and the work is still work.
    EXPECT_TRUE(rig.store.differsFromModule(3));
    EXPECT_TRUE(rig.store.isSentUnconfirmed(3));
    EXPECT_TRUE(rig.store.hasUnsavedPresets());

    // The module's own dump proves it.
    EXPECT_EQ(rig.commands->compare().text, "Asked Pentrix Out for all presets to compare" + ellipsis);
    EXPECT_EQ(rig.waitForTold(), "The module holds what the editor shows.");
    EXPECT_FALSE(rig.store.differsFromModule(3));
    EXPECT_FALSE(rig.store.hasUnsavedPresets());
}

TEST(EditorCommands, AnUploadToAModuleThatIsNotThereIsNeverCountedAsHeld)
{
    CommandsRig rig;
    rig.choose(PanelRig::moduleOut);
    // No preset was chosen for showing, so this edit lands in preset 1, the one checked below.
    rig.store.edit(0, PresetStore::Column::cc, 99);
    // The module is gone between the handshake and the upload: the output stays open.
    rig.module.withModule([](SimulatedModule& m) { m.setPresets(SimulatedModule::defaultPresets()); });
    rig.module.unplug();
    rig.settle();

    // The outcome's kind is not checked, and its text is printed only if the last check fails.
    // What counts is that the marks stay.
    const auto outcome = rig.commands->uploadAll();
    rig.settle();
    EXPECT_TRUE(rig.store.differsFromModule(1));
    EXPECT_TRUE(rig.store.hasUnsavedPresets()) << outcome.text;
}

TEST(EditorCommands, CompareNamesTheButtonsThatDifferAndChangesNoValue)
{
    auto onModule = SimulatedModule::defaultPresets();
    CommandsRig rig(onModule);
    rig.choose(PanelRig::moduleOut);

    // The editor's values move away from the module's in four buttons.
    rig.store.showPreset(3);
    // Buttons are counted from 0 here and from 1 in the text, so index 3 is reported as button 4.
    rig.store.edit(3, PresetStore::Column::channel, 12);
    rig.store.edit(4, PresetStore::Column::cc, 30);
    rig.store.showPreset(5);
    rig.store.edit(0, PresetStore::Column::channel, 7);
    rig.store.edit(0, PresetStore::Column::cc, 70);
    rig.store.edit(9, PresetStore::Column::cc, 90);
    const auto shown = rig.store.getPresets();

    rig.commands->compare();
    const auto text = rig.waitForTold();
    // By default a button's channel is its preset's number and its CC is its own number. The five
    // edits touch four buttons, as channel and CC of preset 5's button 1 count once. Three are
    // spelled out, and the fourth, button 10 of preset 5, is covered by the ellipsis.
    EXPECT_EQ(text, "4 buttons differ: preset 3, button 4: module channel 3, editor 12; preset 3, button 5: module CC "
                    "5, editor 30; preset 5, button 1: module channel 5 CC 1, editor channel 7 CC 70; " +
                        ellipsis);
    EXPECT_TRUE(samePresets(rig.store.getPresets(), shown)) << "nothing replaced";
    EXPECT_TRUE(rig.store.differsFromModule(3));
    EXPECT_FALSE(rig.store.differsFromModule(4));
    EXPECT_TRUE(rig.store.differsFromModule(5));
    // The module's ack of its own dump, as for any dump.
    EXPECT_TRUE(rig.sentNames(PanelRig::moduleOut).contains("AllPresetsAck"));
}

TEST(EditorCommands, SaveAndLoadSayWhatHappened)
{
    ScratchFolder folder;
    CommandsRig rig;
    const auto file = folder.folder.getChildFile("presets.xml");
    auto outcome = rig.commands->save(file, rig.store.getPresets());
    EXPECT_EQ(outcome.text, "Saved to " + file.getFullPathName() + ".");
    EXPECT_EQ(rig.commands->load(file).text, "Loaded " + file.getFullPathName() + ".");

    const auto missing = folder.folder.getChildFile("none.xml");
    // A failure shows up twice: in the outcome, and as an error message that the recorder keeps.
    outcome = rig.commands->load(missing);
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_TRUE(outcome.text.startsWith("Not loaded: ")) << outcome.text;
    EXPECT_TRUE(rig.messages->takeText().startsWith("error loading file!: "));

    // A folder where the file should go: nothing is saved, and nothing counts as saved.
    rig.store.edit(0, PresetStore::Column::cc, 99);
    outcome = rig.commands->save(folder.folder.getChildFile("no/such/folder/presets.xml"), rig.store.getPresets());
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_TRUE(outcome.text.startsWith("Not saved: ")) << outcome.text;
    EXPECT_TRUE(rig.messages->takeText().startsWith("error saving file!: "));
    // The edit above gave the store something unsaved, and a failed save must not clear that.
    EXPECT_TRUE(rig.store.hasUnsavedPresets());
}
