// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelRig.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;
using namespace pentrix::sim;

// The panel against a simulated module on virtual ports: port choice, handshake, badge and dumps,
// all driven through the panel's own lists.

namespace
{
using Names = std::vector<juce::String>;

Names asNames(const juce::StringArray& names)
{
    return {names.begin(), names.end()};
}

void silenceHandshake(PanelRig& rig)
{
    rig.module.withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noProbeReply); });
}

/** Connects to the module through the output list and forgets what that sent. */
void connect(PanelRig& rig)
{
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.panel->isConnected());
    rig.bus.clearSent(PanelRig::moduleOut);
}
} // namespace

TEST(Connection, HandshakeProbesOnceThenTheModulesDumpFillsTheTable)
{
    struct Case
    {
        const char* name;
        SimulatedModule::DumpForm form;
        Names sent;
    };
    const Case cases[] = {
        {"all presets dump",
         SimulatedModule::DumpForm::allPresetsDump,
         {"Probe", "ProbeAck", "RequestAllPresets", "AllPresetsAck"}},
        {"config dump, never acknowledged",
         SimulatedModule::DumpForm::configDump,
         {"Probe", "ProbeAck", "RequestAllPresets"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto modulePresets = randomPresets(11);
        PanelRig rig(modulePresets);
        rig.module.withModule([&c](SimulatedModule& m) { m.setDumpForm(c.form); });

        // At start: the first input is listened to, no output is open, nothing is sent.
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.panel->getMidiInputList().getText(), PanelRig::moduleIn);
        EXPECT_TRUE(rig.bus.isInputEnabled(PanelRig::moduleIn));
        EXPECT_EQ(rig.panel->getMidiOutputList().getSelectedId(), 0);
        EXPECT_TRUE(rig.sentTo(PanelRig::moduleOut).empty());
        EXPECT_TRUE(rig.badgeShows(inactiveRed));

        rig.chooseOutput(PanelRig::moduleOutId);
        ASSERT_TRUE(rig.settle());

        EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), c.sent);
        EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 1);
        EXPECT_TRUE(rig.panel->isConnected());
        EXPECT_TRUE(rig.badgeShows(activeGreen));
        EXPECT_TRUE(samePresets(rig.presetsStored(), modulePresets));
        EXPECT_TRUE(samePreset(rig.presetShown(), modulePresets[0]));

        rig.clickPreset(6);
        EXPECT_TRUE(samePreset(rig.presetShown(), modulePresets[5]));
    }
}

TEST(Connection, InputChangeWithNoOutputOpenSendsNothing)
{
    PanelRig rig;
    rig.bus.send(PanelRig::moduleIn, SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.panel->isConnected());

    rig.chooseInput(PanelRig::otherInId);
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(rig.panel->getMidiInputList().getText(), PanelRig::otherIn);
    EXPECT_TRUE(rig.bus.isInputEnabled(PanelRig::otherIn));
    for (const auto& output : rig.bus.getOutputNames())
        EXPECT_TRUE(rig.sentTo(output).empty()) << output;
    EXPECT_FALSE(rig.panel->isConnected());
    EXPECT_TRUE(rig.badgeShows(inactiveRed));
}

TEST(Connection, TheSameInputAgainReprobesAndTurnsTheBadgeInactive)
{
    PanelRig rig;
    connect(rig);
    silenceHandshake(rig);

    // The list cannot choose the item it already shows; the handler is what it would call.
    rig.panel->setMidiInput(0);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"Probe"}));
    EXPECT_FALSE(rig.panel->isConnected());
    EXPECT_TRUE(rig.badgeShows(inactiveRed));

    // Still listening there, once.
    rig.bus.send(PanelRig::moduleIn, PresetDumps::encodePresetDump(randomPresets(3)[0], 0));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"Probe", "PresetAck"}));
}

TEST(Connection, AfterSwitchingInputsTheFormerInputIsNoLongerHeard)
{
    PanelRig rig;
    connect(rig);

    // The module answers this Probe on its own input, which the panel no longer hears.
    rig.chooseInput(PanelRig::otherInId);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"Probe"}));
    EXPECT_EQ(asNames(rig.module.getReceivedNames()).back(), "Probe");
    // Let go once the new one was open: JUCE's one parser for all enabled inputs would drop a
    // dump in pieces when the old one brought a status byte between two of them.
    EXPECT_FALSE(rig.bus.isInputEnabled(PanelRig::moduleIn));
    EXPECT_TRUE(rig.bus.isInputEnabled(PanelRig::otherIn));
    EXPECT_FALSE(rig.panel->isConnected());
    EXPECT_TRUE(rig.badgeShows(inactiveRed));

    // A reply on the new input is heard; the dump the module then sends on the old one is not.
    const auto before = rig.presetsStored();
    rig.module.withModule([](SimulatedModule& m) { m.setPresets(randomPresets(5)); });
    rig.bus.send(PanelRig::otherIn, SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"Probe", "ProbeAck", "RequestAllPresets"}));
    EXPECT_TRUE(rig.badgeShows(activeGreen));
    EXPECT_TRUE(samePresets(rig.presetsStored(), before));
}

TEST(Connection, AnItemOpensThePortItShowedAfterThePortListChanged)
{
    PanelRig rig;
    rig.chooseOutput(PanelRig::moduleOutId);
    rig.chooseInput(PanelRig::otherInId);

    // A port goes away before the list has followed: the last item still means the port it showed.
    rig.bus.removeInput(PanelRig::moduleIn);
    rig.chooseInput(PanelRig::thirdInId);
    ASSERT_TRUE(rig.settle());
    rig.bus.clearSent(PanelRig::moduleOut);

    rig.bus.send(PanelRig::otherIn, PresetDumps::encodePresetDump(randomPresets(7)[0], 0));
    rig.bus.send(PanelRig::thirdIn, PresetDumps::encodePresetDump(randomPresets(7)[1], 1));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"PresetAck"}));
    EXPECT_EQ(rig.bus.countRegistrations(&rig.panel->getConnection()), 1);
    EXPECT_TRUE(samePreset(rig.presetsStored()[1], randomPresets(7)[1]));
}

TEST(Connection, ChoosingAnotherOutputReleasesTheOpenPort)
{
    struct Case
    {
        const char* name;
        int outputId;
        int openOnOther, openOnBroken;
        Names sentToOther;
    };
    const Case cases[] = {
        {"an output that opens gets the Probe", PanelRig::otherOutId, 1, 0, {"Probe"}},
        {"an output that cannot be opened leaves none open", PanelRig::brokenOutId, 0, 0, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        connect(rig);

        rig.chooseOutput(c.outputId);
        ASSERT_TRUE(rig.settle());

        EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 0);
        EXPECT_EQ(rig.bus.getOpenCount(PanelRig::otherOut), c.openOnOther);
        EXPECT_EQ(rig.bus.getOpenCount(PanelRig::brokenOut), c.openOnBroken);
        EXPECT_TRUE(rig.sentTo(PanelRig::moduleOut).empty());
        EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::otherOut)), c.sentToOther);
        EXPECT_TRUE(rig.sentTo(PanelRig::brokenOut).empty());
        EXPECT_FALSE(rig.panel->isConnected());
        EXPECT_TRUE(rig.badgeShows(inactiveRed));
    }
}

TEST(Connection, ProbeReplyWithNoOutputOpenTurnsTheBadgeActiveAndSendsNothing)
{
    PanelRig rig;
    EXPECT_TRUE(rig.badgeShows(inactiveRed));

    rig.bus.send(PanelRig::moduleIn, SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());

    EXPECT_TRUE(rig.panel->isConnected());
    EXPECT_TRUE(rig.badgeShows(activeGreen));
    for (const auto& output : rig.bus.getOutputNames())
        EXPECT_TRUE(rig.sentTo(output).empty()) << output;
}

TEST(Connection, DamagedRepliesAreIgnoredButAnAllPresetsDumpOnlyByItsLength)
{
    const auto modulePresets = randomPresets(17);
    struct Case
    {
        SimulatedModule::Garble garble;
        Names sent;
        juce::Array<Preset> stored;
    };
    const Case cases[] = {
        {SimulatedModule::Garble::wrongLength,
         {"Probe", "RequestPreset", "RequestAllPresets"},
         fixtures::defaultPresets()},
        {SimulatedModule::Garble::damagedHeader,
         {"Probe", "RequestPreset", "RequestAllPresets", "AllPresetsAck"},
         modulePresets},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.garble));
        PanelRig rig(modulePresets);
        rig.module.withModule([&c](SimulatedModule& m) { m.setGarble(c.garble); });

        rig.chooseOutput(PanelRig::moduleOutId);
        ASSERT_TRUE(rig.settle());
        rig.click("download preset");
        rig.click("download all presets");
        ASSERT_TRUE(rig.settle());

        EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), c.sent);
        EXPECT_FALSE(rig.panel->isConnected());
        EXPECT_TRUE(samePresets(rig.presetsStored(), c.stored));
    }
}

//==============================================================================
// The MIDI thread and the message thread.

TEST(PanelThreading, AcknowledgesWhileTheMessageThreadIsBusyAndAppliesTheDumpAfterwards)
{
    PanelRig rig;
    connect(rig);
    const auto received = randomPresets(23);

    // This thread runs no message loop while it waits: the acknowledgement must not need it.
    rig.bus.send(PanelRig::moduleIn, PresetDumps::encodePresetDump(received[0], 0));
    rig.bus.send(PanelRig::moduleIn, PresetDumps::encodeAllPresetsDump(received));
    ASSERT_TRUE(rig.bus.waitForSent(PanelRig::moduleOut, 2, std::chrono::seconds(5)));
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"PresetAck", "AllPresetsAck"}));
    EXPECT_TRUE(samePresets(rig.presetsStored(), fixtures::defaultPresets())) << "applied before it was acknowledged";

    ASSERT_TRUE(runLoopUntil([&] { return samePresets(rig.presetsStored(), received); }));
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(samePreset(rig.presetShown(), received[0]));
}

namespace
{
struct Flood
{
    std::vector<VirtualMidiBus::Bytes> dumps;
    juce::Array<Preset> last; // what the final dump, an AllPresetsDump, holds
    int acknowledged = 0;
};

/** Thousands of dumps of all three kinds with random values, ending with an AllPresetsDump. */
Flood makeFlood(int count, int seed)
{
    juce::Random random(seed);
    Flood flood;
    for (int i = 0; i < count; ++i)
    {
        const auto presets = fixtures::randomPresets(random, 1, 16);
        switch (i == count - 1 ? 0 : random.nextInt(3))
        {
            case 0:
                flood.dumps.push_back(PresetDumps::encodeAllPresetsDump(presets));
                flood.last = presets;
                ++flood.acknowledged;
                break;
            case 1:
                flood.dumps.push_back(PresetDumps::encodePresetDump(presets[0], random.nextInt(9)));
                ++flood.acknowledged;
                break;
            default:
                flood.dumps.push_back(PresetDumps::encodeConfigDump(presets));
                break;
        }
    }
    return flood;
}

void pour(PanelRig& rig, const std::vector<VirtualMidiBus::Bytes>& dumps, std::chrono::microseconds perByte)
{
    rig.bus.setInputPacing(PanelRig::moduleIn, perByte);
    for (const auto& dump : dumps)
        rig.bus.send(PanelRig::moduleIn, dump);
}

int countAcknowledgements(PanelRig& rig)
{
    const auto names = rig.namesSentTo(PanelRig::moduleOut);
    return static_cast<int>(std::count_if(names.begin(), names.end(),
                                          [](const juce::String& name)
                                          { return name == "AllPresetsAck" || name == "PresetAck"; }));
}
} // namespace

TEST(PanelThreading, FloodOfDumpsWhileTheUserWorksEndsWithTheLastDump)
{
    PanelRig rig;
    connect(rig);
    ScratchFolder scratch;
    rig.dialogs->fileToSave = scratch.folder.getChildFile("presets.xml");

    const auto flood = makeFlood(3000, 29);
    constexpr int rounds = 30;
    const auto perRound = flood.dumps.size() / rounds;

    // Each round the user switches presets, edits cells and now and then saves, then more dumps
    // arrive; the last dump comes after the user's last edit.
    int roundsWithTraffic = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const auto sentBefore = rig.sentTo(PanelRig::moduleOut).size();
        rig.clickPreset(1 + round % 9);
        rig.editCell(2, round % 10, 1 + round % 16);
        rig.editCell(3, (round + 3) % 10, 1 + (round * 7) % 127);
        if (round % 5 == 4)
            rig.click("save");
        if (rig.sentTo(PanelRig::moduleOut).size() > sentBefore)
            ++roundsWithTraffic;

        const auto first = flood.dumps.begin() + static_cast<std::ptrdiff_t>(round * perRound);
        pour(rig, {first, round == rounds - 1 ? flood.dumps.end() : first + static_cast<std::ptrdiff_t>(perRound)},
             std::chrono::microseconds(3));
    }
    EXPECT_GT(roundsWithTraffic, rounds / 2) << "the dumps seldom arrived while the user worked";

    ASSERT_TRUE(rig.settle(std::chrono::seconds(60)));
    EXPECT_EQ(countAcknowledgements(rig), flood.acknowledged);
    EXPECT_TRUE(samePresets(rig.presetsStored(), flood.last));
    const int shown = rig.panel->getSelectedPreset();
    EXPECT_TRUE(samePreset(rig.presetShown(), flood.last[shown - 1])) << "preset " << shown;
    EXPECT_TRUE(rig.dialogs->fileToSave.existsAsFile());
}

TEST(PanelThreading, TearingDownMidFloodStopsAllTrafficAndWaitsForNothing)
{
    PanelRig rig;
    connect(rig);
    const auto flood = makeFlood(3000, 31);
    // Paced to last several seconds, so that it is surely still running at the teardown.
    pour(rig, flood.dumps, std::chrono::microseconds(20));

    // From a message of its own, as a click on the window's close button would: under a flood the
    // message loop may not return to the test before the flood is over.
    std::size_t sentAtTeardown = 0;
    std::function<void()> tearDownOnceBusy = [&]
    {
        if (rig.sentTo(PanelRig::moduleOut).size() < 100)
        {
            juce::MessageManager::callAsync(tearDownOnceBusy);
            return;
        }
        rig.panel.reset();
        sentAtTeardown = rig.sentTo(PanelRig::moduleOut).size();
    };
    juce::MessageManager::callAsync(tearDownOnceBusy);
    ASSERT_TRUE(runLoopUntil([&] { return rig.panel == nullptr; }, std::chrono::seconds(60)));
    EXPECT_LT(sentAtTeardown, static_cast<std::size_t>(flood.acknowledged)) << "the flood was over before the teardown";

    // The rest of the flood, at full speed, finds no one; what was posted to the panel is never handled.
    rig.bus.setInputPacing(PanelRig::moduleIn, std::chrono::microseconds(0));
    ASSERT_TRUE(rig.bus.waitUntilDelivered(std::chrono::seconds(60)));
    ASSERT_TRUE(PanelRig::handlePendingMessages());
    EXPECT_EQ(rig.sentTo(PanelRig::moduleOut).size(), sentAtTeardown);
    EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 0);
}

TEST(PanelThreading, SwitchingOutputsWhileTheModuleFloodsRepliesNeverDeadlocks)
{
    // Closing an output takes the MIDI client's lock, which the input thread holds while the
    // panel acknowledges: a deadlock here ends the run through the watchdog.
    Watchdog watchdog("switching outputs during a flood of replies", std::chrono::seconds(30));
    PanelRig rig;
    connect(rig);
    // The module answers every Probe, as a real one does, but sends no dumps, so that the message
    // thread is not kept busy with them. The flood adds replies that no Probe asked for.
    rig.module.withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noDumps); });

    // A few dozen replies during each switch: a short sleep may not sleep at all on some systems,
    // and an unpaced sender would leave a backlog that takes longer to deliver than the test.
    constexpr int repliesPerSwitch = 25;
    std::atomic<bool> flooding {true};
    std::atomic<int> sentReplies {0};
    std::atomic<int> switches {0};
    std::thread module(
        [&]
        {
            while (flooding)
            {
                if (sentReplies < repliesPerSwitch * (switches + 1))
                {
                    rig.bus.send(PanelRig::moduleIn, SysexCodec::probeReply());
                    ++sentReplies;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    // On a busy machine a new thread may first run a second later, after every switch.
    EXPECT_TRUE(runLoopUntil([&] { return sentReplies > 0; }, std::chrono::seconds(10)));

    for (int i = 0; i < 400; ++i)
    {
        rig.chooseOutput(i % 2 == 0 ? PanelRig::otherOutId : PanelRig::moduleOutId);
        PanelRig::handlePendingMessages();
        ++switches;
    }
    // The flood goes on past the last switch, which probed anew. Switches faster than the replies
    // leave Probes to outputs left behind outstanding: each reply judged against one of them asks
    // again, and it is the module's answers to those Probes that connect.
    const int repliesBeforeLastProbe = sentReplies;
    EXPECT_TRUE(runLoopUntil([&] { return sentReplies > repliesBeforeLastProbe; }, std::chrono::seconds(10)));
    flooding = false;
    module.join();
    ASSERT_TRUE(rig.settle(std::chrono::seconds(20)));
    EXPECT_GT(sentReplies.load(), 400);
    rig.module.withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::none); });

    // Still answering the user: the last choice was the module's output.
    rig.bus.clearSent(PanelRig::moduleOut);
    rig.click("download all presets");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)), Names({"RequestAllPresets", "AllPresetsAck"}));
    EXPECT_TRUE(rig.panel->isConnected());
}

//==============================================================================
// Ports that come and go while the editor runs, and why the badge is inactive.

namespace
{
juce::String tooltipOf(PanelRig& rig)
{
    return dynamic_cast<juce::TooltipClient&>(rig.panel->getConnectionBadge()).getTooltip();
}

/** What a screen reader is told besides the state; always what the tooltip says. */
juce::String descriptionOf(PanelRig& rig)
{
    auto* handler = rig.panel->getConnectionBadge().getAccessibilityHandler();
    return handler != nullptr ? handler->getDescription() : "<not accessible>";
}

/** Runs the message loop until the panel has noticed the ports as they are now (about half a second). */
bool followed(juce::ComboBox& list, int items)
{
    return runLoopUntil([&] { return list.getNumItems() == items; }, std::chrono::seconds(3));
}

std::size_t sentAnywhere(PanelRig& rig, const juce::StringArray& alsoIdentifiers = {})
{
    std::size_t count = 0;
    for (const auto& output : rig.bus.getOutputs())
        count += rig.sentTo(output.identifier).size();
    for (const auto& identifier : alsoIdentifiers)
        count += rig.sentTo(identifier).size();
    return count;
}
} // namespace

TEST(PortChanges, TwoPortsOfOneNameAreToldApart)
{
    PanelRig rig;
    const auto firstIn = rig.bus.addInput("Twin");
    const auto secondIn = rig.bus.addInput("Twin");
    const auto firstOut = rig.bus.addOutput("Twin");
    const auto secondOut = rig.bus.addOutput("Twin");
    auto& inputs = rig.panel->getMidiInputList();
    auto& outputs = rig.panel->getMidiOutputList();
    ASSERT_TRUE(followed(inputs, 5) && followed(outputs, 5));

    EXPECT_EQ(outputs.getItemText(3), "Twin");
    EXPECT_EQ(outputs.getItemText(4), "Twin (2)");
    EXPECT_EQ(inputs.getItemText(4), "Twin (2)");
    EXPECT_EQ(sentAnywhere(rig), 0u) << "a refresh sent something";

    rig.chooseOutput(5);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(outputs.getText(), "Twin (2)");
    EXPECT_TRUE(rig.sentTo(firstOut).empty());
    EXPECT_EQ(asNames(rig.namesSentTo(secondOut)), Names({"Probe"}));

    // From the first twin to the second: the first is no longer heard, the second once.
    rig.chooseInput(4);
    rig.chooseInput(5);
    ASSERT_TRUE(rig.settle());
    rig.bus.clearSent(secondOut);
    EXPECT_EQ(rig.bus.countRegistrations(&rig.panel->getConnection()), 1);
    rig.bus.send(firstIn, PresetDumps::encodePresetDump(randomPresets(9)[0], 0));
    rig.bus.send(secondIn, PresetDumps::encodePresetDump(randomPresets(9)[1], 1));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(secondOut)), Names({"PresetAck"}));
    EXPECT_TRUE(samePreset(rig.presetsStored()[0], fixtures::defaultPresets()[0]));
    EXPECT_TRUE(samePreset(rig.presetsStored()[1], randomPresets(9)[1]));
}

TEST(PortChanges, APortThatAppearsIsListedAndNothingIsSent)
{
    PanelRig rig;
    connect(rig);
    auto& outputs = rig.panel->getMidiOutputList();

    rig.bus.addOutput("Late Out");
    ASSERT_TRUE(followed(outputs, 4));
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(outputs.getItemText(3), "Late Out");
    EXPECT_EQ(outputs.getText(), PanelRig::moduleOut);
    EXPECT_EQ(rig.panel->getMidiInputList().getText(), PanelRig::moduleIn);
    EXPECT_EQ(sentAnywhere(rig), 0u);
    EXPECT_TRUE(rig.panel->isConnected());
    EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 1);
}

TEST(PortChanges, TheModuleUnpluggedAndPluggedInAgain)
{
    PanelRig rig;
    connect(rig);
    const auto oldOut = rig.bus.getOutputs()[0].identifier;
    auto& inputs = rig.panel->getMidiInputList();
    auto& outputs = rig.panel->getMidiOutputList();

    rig.module.unplug();
    ASSERT_TRUE(followed(outputs, 2) && followed(inputs, 2));
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(outputs.getText(), "Pentrix Out (disconnected)");
    EXPECT_EQ(inputs.getText(), "Pentrix In (disconnected)");
    EXPECT_FALSE(rig.panel->isConnected());
    EXPECT_TRUE(rig.badgeShows(inactiveRed));
    EXPECT_EQ(tooltipOf(rig), "The MIDI output port \"Pentrix Out\" is disconnected.");
    EXPECT_EQ(rig.bus.getOpenCount(oldOut), 0);
    EXPECT_EQ(rig.bus.countRegistrations(&rig.panel->getConnection()), 0);

    for (const auto* command : {"download preset", "download all presets", "upload preset", "upload"})
        rig.click(command);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(sentAnywhere(rig, {oldOut}), 0u) << "a command was sent while the output was gone";

    // Back under new identifiers: taken again as if chosen, with one Probe.
    rig.module.plugIn();
    ASSERT_TRUE(runLoopUntil([&] { return rig.panel->isConnected(); }, std::chrono::seconds(3)));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)),
              Names({"Probe", "ProbeAck", "RequestAllPresets", "AllPresetsAck"}));
    EXPECT_EQ(outputs.getText(), PanelRig::moduleOut);
    EXPECT_EQ(inputs.getText(), PanelRig::moduleIn);
    EXPECT_TRUE(rig.badgeShows(activeGreen));
    EXPECT_EQ(rig.bus.countRegistrations(&rig.panel->getConnection()), 1);
    EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 1);
}

TEST(PortChanges, TheBadgeSaysWhyItIsInactive)
{
    PanelRig rig;
    const struct
    {
        const char* step;
        std::function<void()> act;
        juce::String reason;
    } steps[] {
        {"at start", [] {}, "No MIDI output port is chosen."},
        {"an output that cannot be opened", [&] { rig.chooseOutput(PanelRig::brokenOutId); },
         "The MIDI output port \"Broken Out\" cannot be opened."},
        {"the module answers", [&] { rig.chooseOutput(PanelRig::moduleOutId); },
         "The module answered on the chosen ports."},
        {"the module does not answer yet",
         [&]
         {
             // The list cannot choose the item it shows; the handler is what it would call.
             silenceHandshake(rig);
             rig.panel->setMidiInput(0);
         },
         "Waiting for the module to answer."},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.step);
        step.act();
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(tooltipOf(rig), step.reason);
        EXPECT_EQ(descriptionOf(rig), step.reason);
    }

    // Shown as a choice that did not work, and nothing is open.
    rig.chooseOutput(PanelRig::brokenOutId);
    EXPECT_EQ(rig.panel->getMidiOutputList().getText(), "Broken Out (cannot be opened)");
    EXPECT_EQ(rig.panel->getMidiOutputList().getSelectedId(), 0);

    // Two seconds after a Probe with no answer; the state itself stays as it was.
    rig.chooseOutput(PanelRig::moduleOutId);
    const auto probed = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        runLoopUntil([&] { return tooltipOf(rig) != "Waiting for the module to answer."; }, std::chrono::seconds(4)));
    EXPECT_GE(std::chrono::steady_clock::now() - probed, std::chrono::milliseconds(1900));
    EXPECT_EQ(tooltipOf(rig), "No answer from the module within 2 seconds.");
    EXPECT_EQ(descriptionOf(rig), tooltipOf(rig));
    EXPECT_FALSE(rig.panel->isConnected());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)).back(), "Probe");
}

TEST(PortChanges, AnotherPortUnderTheChosenIdentifierIsNotTheChosenPort)
{
    PanelRig rig;
    connect(rig);
    const auto moduleOutput = rig.bus.getOutputs()[0].identifier;

    // Gone and replaced before the panel looked again: the newcomer gets the freed identifier.
    rig.module.unplug();
    ASSERT_EQ(rig.bus.addOutput("Stranger"), moduleOutput);
    rig.bus.addInput("Stranger");
    auto& outputs = rig.panel->getMidiOutputList();
    ASSERT_TRUE(
        runLoopUntil([&] { return outputs.getText() == "Pentrix Out (disconnected)"; }, std::chrono::seconds(3)));

    rig.click("download all presets");
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.sentTo("Stranger").empty());
    EXPECT_EQ(rig.bus.getOpenCount("Stranger"), 0);
    EXPECT_FALSE(rig.panel->isConnected());
    EXPECT_EQ(rig.bus.countRegistrations(&rig.panel->getConnection()), 0);
}

TEST(PortChanges, PickingTheChosenOutputAgainFromItsListOpensItAfreshAndProbes)
{
    PanelRig rig;
    connect(rig);
    auto& outputs = rig.panel->getMidiOutputList();

    outputs.showPopup();
    ASSERT_TRUE(runLoopUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    auto* menu = juce::Component::getCurrentlyModalComponent()->getAccessibilityHandler();
    ASSERT_NE(menu, nullptr);
    juce::AccessibilityHandler* item = nullptr;
    for (auto* child : menu->getChildren())
        if (child->getTitle() == PanelRig::moduleOut)
            item = child;
    ASSERT_NE(item, nullptr) << "the pop-up lists no " << PanelRig::moduleOut;
    // As a user's click on it, or Return on it, triggers it.
    item->getActions().invoke(juce::AccessibilityActionType::press);
    ASSERT_TRUE(runLoopUntil([&] { return !outputs.isPopupActive(); }));
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)),
              Names({"Probe", "ProbeAck", "RequestAllPresets", "AllPresetsAck"}));
    EXPECT_EQ(outputs.getText(), PanelRig::moduleOut);
    EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 1);
    EXPECT_TRUE(rig.panel->isConnected());
}

TEST(PortChanges, ALookAtThePortsBeforeAChoiceIsHandledKeepsThatChoice)
{
    PanelRig rig;
    auto& outputs = rig.panel->getMidiOutputList();

    // The user's pick, whose notice is on its way; a port before it goes, and the ports are looked
    // at before the notice is handled.
    outputs.setSelectedId(PanelRig::otherOutId, juce::sendNotificationAsync);
    rig.bus.removeOutput(PanelRig::moduleOut);
    rig.panel->getConnection().rescan();
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::otherOut)), Names({"Probe"}));
    EXPECT_TRUE(rig.sentTo(PanelRig::brokenOut).empty());
    EXPECT_EQ(outputs.getText(), PanelRig::otherOut);
    // Refilled once the choice was handled.
    EXPECT_EQ(outputs.getNumItems(), 2);
}

TEST(Connection, AnUploadLeavesTheChangeMarkUntilTheModulesOwnDumpShowsIt)
{
    PanelRig rig(randomPresets(5));
    connect(rig);
    const auto mark = [&rig] { return rig.presetButton(2).getDescription(); };
    const juce::String changed {"Preset 2, changed since the module last had it"},
        unconfirmed {"Preset 2, sent to the module, not confirmed"};

    rig.clickPreset(2);
    rig.editCell(3, 4, 111);
    ASSERT_EQ(mark(), changed);

    // Answering the handshake says nothing of what the module does with an upload.
    rig.click("upload preset");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::moduleOut)).back(), "PresetDump");
    EXPECT_EQ(rig.panel->getNotice().getText(), "Preset 2 sent to Pentrix Out.");
    EXPECT_EQ(mark(), unconfirmed);
    EXPECT_TRUE(rig.panel->getPresetStore().hasUnsavedPresets());

    // The module is reset before anyone looks: its dump shows the upload was lost.
    rig.module.withModule([](SimulatedModule& m) { m.setPresets(randomPresets(5)); });
    rig.panel->compareWithModule();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(mark(), changed);
    EXPECT_TRUE(rig.panel->getNotice().getText().startsWith("1 button differs: preset 2, button 5: module CC "))
        << rig.panel->getNotice().getText();

    // Uploaded again and compared: now the module has shown it holds the preset.
    rig.click("upload preset");
    ASSERT_TRUE(rig.settle());
    rig.panel->compareWithModule();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.panel->getNotice().getText(), "The module holds what the editor shows.");
    EXPECT_EQ(mark(), "Preset 2");
}

TEST(Connection, WithTheOutputOnAnotherPortAnUploadLeavesTheChangeMark)
{
    PanelRig rig(randomPresets(6));
    const auto markShown = [&rig] { return rig.presetButton(2).getDescription().startsWith("Preset 2, "); };
    connect(rig);
    rig.clickPreset(2);
    rig.editCell(3, 4, 111);
    ASSERT_TRUE(markShown());

    // The input stays on the module; the output goes to another port, whose Probe nobody answers.
    // Once it has expired the module announces itself on the input: the badge turns active, but
    // nothing says that what goes out on this output reaches the module.
    rig.chooseOutput(PanelRig::otherOutId);
    ASSERT_TRUE(rig.settle());
    juce::MessageManager::getInstance()->runDispatchLoopUntil((int)ModuleConnection::probeAnswerMillis + 100);
    rig.bus.send(PanelRig::moduleIn, SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.panel->isConnected());

    rig.click("upload preset");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(asNames(rig.namesSentTo(PanelRig::otherOut)).back(), "PresetDump") << "sent all the same";
    EXPECT_TRUE(markShown());
}
