// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleConnection.h"
#include "PanelRig.h"
#include "PresetDumps.h"
#include "VirtualModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace pentrix::protocol;
using namespace pentrix::midi;
using namespace pentrix::sim;
using namespace pentrix::core;

// The link to the module without a window: a simulated module on the virtual bus, time on a clock
// the test moves.

namespace
{
using Names = std::vector<juce::String>;
using Direction = ModuleConnection::Direction;

/** Time that moves only when the test says; what falls due runs in order as it passes. */
class ManualClock : public ConnectionClock
{
public:
    juce::uint32 now() override { return millis.load(); }

    void callEvery(int intervalMillis, std::function<void()> tickToUse) override
    {
        interval = (juce::uint32)juce::jmax(0, intervalMillis);
        tick = std::move(tickToUse);
        nextTick = millis + interval;
    }

    void callAfter(int delayMillis, std::function<void()> then) override
    {
        timers.emplace(millis + (juce::uint32)delayMillis, std::move(then));
    }

    void advance(juce::uint32 by)
    {
        const auto target = millis + by;
        for (;;)
        {
            auto due = target + 1;
            if (interval > 0 && tick)
                due = std::min(due, nextTick);
            if (!timers.empty())
                due = std::min(due, timers.begin()->first);
            if (due > target)
                break;

            millis = due;
            if (!timers.empty() && timers.begin()->first == due)
            {
                auto then = std::move(timers.begin()->second);
                timers.erase(timers.begin());
                then();
            }
            else
            {
                nextTick += interval;
                tick();
            }
            PanelRig::handlePendingMessages();
        }
        millis = target;
    }

    juce::uint32 getInterval() const { return interval; }

private:
    std::atomic<juce::uint32> millis {1000};
    juce::uint32 interval = 0, nextTick = 0;
    std::function<void()> tick;
    std::multimap<juce::uint32, std::function<void()>> timers;
};

class Recorder : public ModuleConnection::Listener
{
public:
    void connectionStateChanged(const ModuleConnection::State& state) override { states.push_back(state); }
    void dumpArrived(const MidiInbox::Update&) override { ++dumps; }

    std::vector<ModuleConnection::State> states;
    int dumps = 0;
};

/** A connection on a bus with the module behind "Pentrix Out" / "Pentrix In" and two more ports. */
class ConnectionRig
{
public:
    /** `unavailableAtStart`: the machine has no MIDI service when the connection is made. */
    explicit ConnectionRig(bool announcing = true, const juce::String& unavailableAtStart = {})
    {
        bus.setAnnouncing(announcing);
        bus.addInput("Pentrix In");
        bus.addInput("Keyboard In");
        bus.addOutput("Pentrix Out");
        bus.addOutput("Synth Out");
        module = std::make_unique<VirtualModule>(bus, "Pentrix Out", "Pentrix In");
        ports = std::make_unique<VirtualMidiPorts>(bus);
        auto ownClock = std::make_unique<ManualClock>();
        clock = ownClock.get();
        // JUCE's input thread winds down in the same time as the connection waits for it.
        bus.setInputThreadClock([this] { return (std::int64_t)clock->now(); });
        bus.setUnavailable(unavailableAtStart);
        connection = std::make_unique<ModuleConnection>(*ports, recorder, std::move(ownClock));
        connection->chooseFirstEnabledInput();
    }

    ~ConnectionRig()
    {
        bus.setInputThreadClock(nullptr);
        connection.reset();
        ports.reset();
        module.reset();
    }

    void choose(Direction direction, const juce::String& name)
    {
        const auto& listed = connection->listed(direction);
        for (int i = 0; i < listed.size(); ++i)
            if (listed.getReference(i).name == name)
                return connection->choose(direction, i);
        ADD_FAILURE() << "no port " << name << " listed";
    }

    /** Until the bus has delivered everything and the message thread has handled it. */
    bool settle()
    {
        for (int round = 0; round < 50; ++round)
        {
            std::size_t before = 0;
            for (const auto& output : bus.getOutputs())
                before += bus.getSent(output.identifier).size();
            if (!bus.waitUntilDelivered(std::chrono::seconds(5)) || !PanelRig::handlePendingMessages() ||
                !PanelRig::handlePendingMessages())
                return false;
            std::size_t after = 0;
            for (const auto& output : bus.getOutputs())
                after += bus.getSent(output.identifier).size();
            if (after == before && bus.waitUntilDelivered(std::chrono::milliseconds(0)))
                return true;
        }
        return false;
    }

    /** Both of the module's ports chosen, the handshake done, and what it sent forgotten. */
    void connect()
    {
        choose(Direction::output, "Pentrix Out");
        ASSERT_TRUE(settle());
        ASSERT_TRUE(connection->isActive());
        bus.clearSent("Pentrix Out");
    }

    /** The module's program ends and starts again: its ports return under the same identifiers. */
    void restartModule()
    {
        const auto before = bus.getOutputs()[0].identifier;
        module->unplug();
        module->plugIn();
        ASSERT_EQ(bus.getOutputs().getLast().identifier, before);
    }

    Names sentTo(const juce::String& output) const
    {
        Names names;
        for (const auto& message : bus.getSent(output))
            names.push_back(SysexCodec::nameOf(message.data(), message.size()));
        return names;
    }

    juce::String reason() const { return connection->state().reason; }

    /** One look at the lists, then whatever it set off, a wind-down of the input thread included. */
    void look()
    {
        ASSERT_TRUE(settle());
        clock->advance(ModuleConnection::rescanMillis);
        ASSERT_TRUE(settle());
        clock->advance(ModuleConnection::inputWindDownMillis);
        ASSERT_TRUE(settle());
    }

    juce::String identifierOf(Direction direction, const juce::String& name) const
    {
        for (const auto& port : direction == Direction::input ? bus.getInputs() : bus.getOutputs())
            if (port.name == name)
                return port.identifier;
        return {};
    }

    VirtualMidiBus bus;
    std::unique_ptr<VirtualModule> module;
    std::unique_ptr<VirtualMidiPorts> ports;
    Recorder recorder;
    ManualClock* clock = nullptr;
    std::unique_ptr<ModuleConnection> connection;
};

const Names handshake {"Probe", "ProbeAck", "RequestAllPresets", "AllPresetsAck"};

/** The module's ports were taken again with one handshake, and it answered. */
void expectTakenBack(const ConnectionRig& rig)
{
    EXPECT_EQ(rig.sentTo("Pentrix Out"), handshake);
    EXPECT_TRUE(rig.connection->isActive());
    EXPECT_EQ(rig.connection->choice(Direction::output).text, "Pentrix Out");
    EXPECT_EQ(rig.connection->choice(Direction::input).text, "Pentrix In");
}
} // namespace

TEST(ModuleConnection, AModuleThatGoesAndComesBackIsHeardAgainWithOneProbe)
{
    struct Case
    {
        const char* name;
        bool announcing;
        std::function<void(ConnectionRig&)> act;
    };
    const Case cases[] = {
        {"restarted between two looks, announced", true, [](ConnectionRig& rig) { rig.restartModule(); }},
        {"restarted while both port lists are open", true,
         [](ConnectionRig& rig)
         {
             rig.connection->holdList(Direction::input, true);
             rig.connection->holdList(Direction::output, true);
             rig.restartModule();
             rig.bus.addInput("Late In");
             ASSERT_TRUE(rig.settle());
             EXPECT_EQ(rig.connection->listed(Direction::input).size(), 2) << "refilled under an open list";
             rig.connection->holdList(Direction::input, false);
             rig.connection->holdList(Direction::output, false);
             EXPECT_EQ(rig.connection->listed(Direction::input).size(), 3);
         }},
        {"gone at one look and back at the next, nothing announced", false,
         [](ConnectionRig& rig)
         {
             rig.module->unplug();
             rig.clock->advance(ModuleConnection::rescanMillis);
             EXPECT_FALSE(rig.connection->isActive());
             EXPECT_EQ(rig.reason(), "The MIDI output port \"Pentrix Out\" is disconnected.");
             rig.module->plugIn();
             rig.clock->advance(ModuleConnection::rescanMillis);
         }},
        {"the output back one look before the input, announced", true,
         [](ConnectionRig& rig)
         {
             rig.module->unplug();
             ASSERT_TRUE(rig.settle());
             rig.module->plugInOutput();
             ASSERT_TRUE(rig.settle());
             // A Probe now would be answered on an input that is not there yet.
             EXPECT_TRUE(rig.sentTo("Pentrix Out").empty());
             EXPECT_FALSE(rig.connection->isActive());
             rig.module->plugInInput();
         }},
        {"the same entries picked again after a restart nobody saw", false,
         [](ConnectionRig& rig)
         {
             // Deaf and mute: the input's subscription and the output port died with the module.
             rig.restartModule();
             rig.choose(Direction::input, "Pentrix In");
             rig.choose(Direction::output, "Pentrix Out");
             ASSERT_TRUE(rig.settle());
             EXPECT_TRUE(rig.connection->isActive());
             rig.bus.clearSent("Pentrix Out");
             rig.choose(Direction::output, "Pentrix Out");
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnectionRig rig(c.announcing);
        rig.connect();

        c.act(rig);
        ASSERT_TRUE(rig.settle());
        // Anything deferred for JUCE's input thread to wind down, then its answer.
        rig.clock->advance(ModuleConnection::inputWindDownMillis);
        ASSERT_TRUE(rig.settle());

        EXPECT_EQ(rig.sentTo("Pentrix Out"), handshake);
        EXPECT_TRUE(rig.connection->isActive());
        EXPECT_EQ(rig.reason(), "The module answered on the chosen ports.");
        EXPECT_EQ(rig.connection->choice(Direction::output).text, "Pentrix Out");
        EXPECT_EQ(rig.connection->choice(Direction::input).text, "Pentrix In");
        EXPECT_EQ(rig.bus.getOpenCount("Pentrix Out"), 1);
    }
}

TEST(ModuleConnection, AReplyToAProbeForAnotherOutputNeitherConnectsNorIsAnswered)
{
    ConnectionRig rig;
    rig.module->withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noReplies); });

    // The module's answer to the Probe on its port arrives after the user moved to another.
    rig.choose(Direction::output, "Pentrix Out");
    rig.choose(Direction::output, "Synth Out");
    const auto generation = rig.connection->getGeneration();
    rig.bus.send("Pentrix In", SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());

    EXPECT_FALSE(rig.connection->isActive());
    EXPECT_EQ(rig.sentTo("Synth Out"), Names({"Probe", "Probe"})) << "asked again, nothing acknowledged";
    EXPECT_GT(rig.connection->getGeneration(), generation);
    EXPECT_EQ(rig.sentTo("Pentrix Out"), Names({"Probe"}));
    EXPECT_EQ(rig.reason(), "Waiting for the module to answer.");

    // The answer to the Probe now outstanding is taken.
    rig.bus.send("Pentrix In", SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.connection->isActive());
    EXPECT_EQ(rig.sentTo("Synth Out"), Names({"Probe", "Probe", "ProbeAck", "RequestAllPresets"}));
}

TEST(ModuleConnection, SwitchesFasterThanTheModuleAnswersEndActiveOnceItsAnswersCatchUp)
{
    ConnectionRig rig;
    rig.module->withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noReplies); });

    // The user goes back and forth faster than the module answers: five Probes outstanding, three
    // of them on the module's port.
    for (const auto* name : {"Pentrix Out", "Synth Out", "Pentrix Out", "Synth Out", "Pentrix Out"})
        rig.choose(Direction::output, name);
    ASSERT_TRUE(rig.settle());
    ASSERT_FALSE(rig.connection->isActive());

    // Its three answers come late, and from now on it answers every Probe at once. The first four
    // replies each meet a Probe to an output left behind and ask again; the fifth meets the last
    // choice's Probe and is taken, and the answers still on their way repeat it.
    rig.module->withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noDumps); });
    for (int i = 0; i < 3; ++i)
        rig.bus.send("Pentrix In", SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());

    EXPECT_TRUE(rig.connection->isActive());
    EXPECT_EQ(rig.reason(), "The module answered on the chosen ports.");
    EXPECT_EQ(rig.connection->send(SysexCodec::requestAllPresets()), ModuleConnection::Sent::sentToAnsweringModule);
    const auto toModule = rig.sentTo("Pentrix Out");
    EXPECT_EQ(std::count(toModule.begin(), toModule.end(), "Probe"), 3 + 4);
    EXPECT_EQ(std::count(toModule.begin(), toModule.end(), "ProbeAck"), 3);
    EXPECT_EQ(rig.sentTo("Synth Out"), Names({"Probe", "Probe"}));
}

TEST(ModuleConnection, WithoutAnAnswerTheReasonSaysSoAfterTwoSeconds)
{
    ConnectionRig rig;
    rig.module->withModule([](SimulatedModule& m) { m.setSilence(SimulatedModule::Silence::noProbeReply); });
    EXPECT_EQ(rig.reason(), "No MIDI output port is chosen.");

    rig.choose(Direction::output, "Pentrix Out");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.reason(), "Waiting for the module to answer.");
    rig.clock->advance(ModuleConnection::probeAnswerMillis - 1);
    EXPECT_EQ(rig.reason(), "Waiting for the module to answer.");
    rig.clock->advance(ModuleConnection::rescanMillis);
    EXPECT_EQ(rig.reason(), "No answer from the module within 2 seconds.");
    ASSERT_FALSE(rig.recorder.states.empty());
    EXPECT_EQ(rig.recorder.states.back().reason, "No answer from the module within 2 seconds.");

    // A reply to the Probe that timed out is taken as the module's: nothing newer is outstanding.
    rig.bus.send("Pentrix In", SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.connection->isActive());
}

TEST(ModuleConnection, AChoiceOnItsWayKeepsTheListItWasMadeIn)
{
    ConnectionRig rig(false);
    rig.bus.addOutput("Other Out");
    rig.clock->advance(ModuleConnection::rescanMillis);
    ASSERT_EQ(rig.connection->listed(Direction::output).size(), 3);

    // The user picks the third item; before the list's notice arrives, a look finds a port gone.
    rig.connection->holdList(Direction::output, true);
    rig.bus.removeOutput("Synth Out");
    rig.clock->advance(ModuleConnection::rescanMillis);
    EXPECT_EQ(rig.connection->listed(Direction::output).size(), 3);

    rig.connection->choose(Direction::output, 2);
    rig.connection->holdList(Direction::output, false);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.sentTo("Other Out"), Names({"Probe"}));
    EXPECT_EQ(rig.connection->choice(Direction::output).text, "Other Out");
    EXPECT_EQ(rig.connection->choice(Direction::output).index, 1) << "the list refilled after the choice";
}

TEST(ModuleConnection, OfTwoIdenticalModulesOnlyTheChosenOneIsTakenBack)
{
    for (const bool announcing : {true, false})
    {
        SCOPED_TRACE(announcing ? "announced" : "looked at");
        ConnectionRig rig(announcing);
        const auto firstOut = rig.bus.addOutput("Twin");
        const auto secondOut = rig.bus.addOutput("Twin");
        rig.clock->advance(ModuleConnection::rescanMillis);
        rig.connection->chooseByIdentifier(Direction::output, secondOut);
        ASSERT_EQ(rig.connection->choice(Direction::output).text, "Twin (2)");

        // The chosen one is unplugged, then the other one is re-plugged: it is not the chosen one.
        rig.bus.removeOutput(secondOut);
        ASSERT_TRUE(rig.settle());
        rig.clock->advance(ModuleConnection::rescanMillis);
        rig.bus.removeOutput(firstOut);
        ASSERT_EQ(rig.bus.addOutput("Twin"), firstOut);
        ASSERT_TRUE(rig.settle());
        rig.clock->advance(ModuleConnection::rescanMillis);
        EXPECT_EQ(rig.connection->choice(Direction::output).text, "Twin (2) (disconnected)");
        EXPECT_TRUE(rig.sentTo(firstOut).empty());
        EXPECT_EQ(rig.bus.getOpenCount(firstOut), 0);

        // The chosen one comes back under its identifier.
        ASSERT_EQ(rig.bus.addOutput("Twin"), secondOut);
        ASSERT_TRUE(rig.settle());
        rig.clock->advance(ModuleConnection::rescanMillis);
        EXPECT_EQ(rig.sentTo(secondOut), Names({"Probe"}));
        EXPECT_EQ(rig.bus.getOpenCount(secondOut), 1);
        EXPECT_TRUE(rig.sentTo(firstOut).empty());
    }
}

TEST(ModuleConnection, WithoutAMidiServiceTheReasonSaysSoAndTheListsAreLookedAtSlowly)
{
    VirtualMidiBus bus;
    bus.setAnnouncing(false);
    bus.setUnavailable("There is no MIDI service on this machine (ALSA sequencer).");
    VirtualMidiPorts ports(bus);
    Recorder recorder;
    auto ownClock = std::make_unique<ManualClock>();
    auto& clock = *ownClock;
    ModuleConnection connection(ports, recorder, std::move(ownClock));

    EXPECT_EQ(connection.state().reason, "There is no MIDI service on this machine (ALSA sequencer).");
    const int listings = bus.getListingCount();
    clock.advance(10000);
    EXPECT_LE(bus.getListingCount() - listings, 2 * 2) << "two lists every five seconds";

    // The service starts: found at the next slow look, then looked at twice a second again.
    bus.setUnavailable({});
    bus.addOutput("Pentrix Out");
    clock.advance(ModuleConnection::unavailableRescanMillis);
    EXPECT_EQ(connection.listed(Direction::output).size(), 1);
    EXPECT_EQ(connection.state().reason, "No MIDI output port is chosen.");
    EXPECT_EQ(clock.getInterval(), (juce::uint32)ModuleConnection::rescanMillis);
}

TEST(ModuleConnection, AStrangerOnTheModulesIdentifierHearsNothingAndTheModuleIsTakenBackUnderItsNewOne)
{
    for (const bool announcing : {true, false})
    {
        SCOPED_TRACE(announcing ? "announced" : "looked at");
        ConnectionRig rig(announcing);
        rig.connect();
        const auto moduleOut = rig.identifierOf(Direction::output, "Pentrix Out");

        rig.module->unplug();
        rig.look();
        const auto strangerIn = rig.bus.addInput("Stranger In");
        const auto strangerOut = rig.bus.addOutput("Stranger Out");
        ASSERT_EQ(strangerOut, moduleOut) << "the stranger took the module's number";
        rig.look();
        rig.module->plugIn();
        ASSERT_NE(rig.identifierOf(Direction::output, "Pentrix Out"), moduleOut);
        rig.look();

        expectTakenBack(rig);
        EXPECT_TRUE(rig.sentTo(strangerOut).empty());
        EXPECT_EQ(rig.bus.getOpenCount(strangerOut), 0);
        EXPECT_FALSE(rig.bus.isInputEnabled(strangerIn));
    }
}

TEST(ModuleConnection, AChoiceThatCouldNotBeOpenedIsTakenWhenItsPortComesBack)
{
    struct Case
    {
        const char* name;
        bool announcing;
        std::function<void(ConnectionRig&)> act;
    };
    const auto pickedWhileGone = [](ConnectionRig& rig)
    {
        // The list was open while the module left, and its entry is picked again from it.
        rig.connection->holdList(Direction::output, true);
        rig.module->unplug();
        rig.look();
        rig.choose(Direction::output, "Pentrix Out");
        rig.connection->holdList(Direction::output, false);
        rig.look();
        EXPECT_FALSE(rig.connection->isActive());
        rig.module->plugIn();
    };
    const Case cases[] = {
        {"picked while gone, announced", true, pickedWhileGone},
        {"picked while gone, looked at", false, pickedWhileGone},
        {"restarted between the listing and the open", true,
         [](ConnectionRig& rig)
         {
             rig.bus.setOutputFailsToOpen("Pentrix Out", true);
             rig.choose(Direction::output, "Pentrix Out");
             EXPECT_EQ(rig.connection->choice(Direction::output).text, "Pentrix Out (cannot be opened)");
             rig.restartModule();
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnectionRig rig(c.announcing);
        rig.connect();

        c.act(rig);
        rig.look();
        expectTakenBack(rig);
    }
}

TEST(ModuleConnection, AnnouncementsAreHeardAgainAfterAGapInListening)
{
    struct Case
    {
        const char* name;
        juce::String unavailableAtStart;
        std::function<void(ConnectionRig&)> act;
    };
    const auto backDuringTheGap = [](ConnectionRig& rig)
    {
        rig.connect();
        rig.module->unplug();
        ASSERT_TRUE(rig.settle());
        rig.bus.endAnnouncementListening();
        rig.module->plugIn();
    };
    const Case cases[] = {
        {"the MIDI service appears after start, then a restart between two looks", "No MIDI service.",
         [](ConnectionRig& rig)
         {
             rig.bus.setUnavailable({});
             rig.clock->advance(ModuleConnection::unavailableRescanMillis);
             // No input could be chosen at the start: the first one is, once there is one.
             EXPECT_EQ(rig.connection->choice(Direction::input).text, "Pentrix In");
             rig.choose(Direction::input, "Pentrix In");
             rig.connect();
             rig.restartModule();
         }},
        {"the listening thread ends, then a restart between two looks",
         {},
         [](ConnectionRig& rig)
         {
             rig.connect();
             rig.bus.endAnnouncementListening();
             rig.look();
             rig.restartModule();
             rig.look();
             // Started again at a slow pace; what may have happened meanwhile is taken afresh.
             rig.clock->advance(ModuleConnection::relistenMillis);
         }},
        {"an exit announced just before the listening ended, then the port back", {}, backDuringTheGap},
        {"the port taken back during the gap, then listening again: probed once",
         {},
         [&](ConnectionRig& rig)
         {
             backDuringTheGap(rig);
             rig.look();
             rig.clock->advance(ModuleConnection::relistenMillis);
             ASSERT_TRUE(rig.connection->hearsAnnouncements());
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnectionRig rig(true, c.unavailableAtStart);
        c.act(rig);
        rig.look();
        expectTakenBack(rig);
    }
}

TEST(ModuleConnection, OfTwinsTheOneThatCameWhileAListWasOpenIsNotTakenForTheChosenOne)
{
    for (const bool announcing : {true, false})
    {
        SCOPED_TRACE(announcing ? "announced" : "looked at");
        ConnectionRig rig(announcing);
        const auto chosenOut = rig.bus.addOutput("Twin");
        rig.look();
        rig.connection->chooseByIdentifier(Direction::output, chosenOut);

        rig.connection->holdList(Direction::output, true);
        const auto otherOut = rig.bus.addOutput("Twin");
        rig.look();
        rig.bus.removeOutput(chosenOut);
        rig.look();

        EXPECT_EQ(rig.connection->choice(Direction::output).text, "Twin (disconnected)");
        EXPECT_TRUE(rig.sentTo(otherOut).empty());
        EXPECT_EQ(rig.bus.getOpenCount(otherOut), 0);
    }
}

TEST(ModuleConnection, AnInputThePortLayerDisabledAloneLeavesTheInputThreadTimeToEnd)
{
    for (const bool announcing : {true, false})
    {
        SCOPED_TRACE(announcing ? "announced" : "looked at");
        ConnectionRig rig(announcing);
        rig.connect();
        ASSERT_TRUE(rig.bus.isInputThreadRunning());

        // Between two looks the module's input leaves and comes back under a new identifier, its
        // old one taken and given up by another program meanwhile: the look disables the old one,
        // the last input enabled, and finds the newcomer.
        rig.bus.removeInput("Pentrix In");
        const auto strangerIn = rig.bus.addInput("Stranger In");
        rig.bus.addInput("Pentrix In");
        rig.bus.removeInput(strangerIn);
        rig.look();

        EXPECT_TRUE(rig.bus.isInputThreadRunning());
        expectTakenBack(rig);
    }
}

TEST(ModuleConnection, OnlyAHandshakeAnsweredOnTheOpenOutputCountsWhatIsSentThereAsHeld)
{
    struct Case
    {
        const char* name;
        std::function<void(ConnectionRig&)> act;
        bool held;
    };
    const auto upload = SysexCodec::requestPreset(0);
    const Case cases[] = {
        {"answered on the module's output", [](ConnectionRig& rig) { rig.connect(); }, true},
        {"the module announces itself, the output is another port",
         [](ConnectionRig& rig)
         {
             rig.choose(Direction::output, "Synth Out");
             rig.clock->advance(ModuleConnection::probeAnswerMillis + 1);
             rig.bus.send("Pentrix In", SysexCodec::probeReply());
             ASSERT_TRUE(rig.settle());
         },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        c.act(rig);
        // The badge follows the ProbeReply as before; what the module holds does not.
        EXPECT_TRUE(rig.connection->isActive());
        const auto sent = rig.connection->send(upload);
        EXPECT_EQ(sent == ModuleConnection::Sent::sentToAnsweringModule, c.held);
    }
}

TEST(ModuleConnection, ADumpInPiecesArrivesWholeWhateverAnInputListenedToBeforeCarries)
{
    // The module behind the kernel's rawmidi bridge; the editor listened on another input first,
    // which now carries a keyboard's notes between the two pieces of a ConfigDump.
    ConnectionRig rig;
    rig.bus.setInputHardware("Pentrix In", true);
    rig.choose(Direction::input, "Keyboard In");
    rig.choose(Direction::input, "Pentrix In");
    rig.connect();
    ASSERT_TRUE(rig.settle());
    rig.recorder.dumps = 0;

    const auto dump = PresetDumps::encodeConfigDump(rig.module->getPresets());
    ASSERT_EQ(dump.size(), 272u);
    const auto split = dump.begin() + (std::ptrdiff_t)VirtualMidiBus::hardwarePieceBytes;
    rig.bus.send("Pentrix In", SysexCodec::Bytes(dump.begin(), split));
    ASSERT_TRUE(rig.settle());
    rig.bus.send("Keyboard In", juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
    ASSERT_TRUE(rig.settle());
    rig.bus.send("Pentrix In", SysexCodec::Bytes(split, dump.end()));
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(rig.recorder.dumps, 1);
    EXPECT_FALSE(rig.bus.isInputEnabled("Keyboard In"));
    EXPECT_TRUE(rig.bus.isInputThreadRunning());
}

TEST(ModuleConnection, AnEntryPickedFromAListKeptOpenAcrossARestartOpensNoStranger)
{
    ConnectionRig rig;
    rig.connect();
    const auto oldOut = rig.identifierOf(Direction::output, "Pentrix Out");

    // The output's pop-up is open while the module restarts and a stranger takes its number.
    rig.connection->holdList(Direction::output, true);
    rig.module->unplug();
    ASSERT_TRUE(rig.settle());
    const auto strangerOut = rig.bus.addOutput("Stranger Out");
    ASSERT_EQ(strangerOut, oldOut);
    rig.module->plugIn();
    rig.look();
    ASSERT_TRUE(rig.connection->isActive());
    rig.bus.clearSent("Pentrix Out");

    // The user picks the entry the pop-up still shows.
    rig.choose(Direction::output, "Pentrix Out");
    rig.connection->holdList(Direction::output, false);
    rig.look();
    EXPECT_TRUE(rig.sentTo(strangerOut).empty());
    EXPECT_EQ(rig.bus.getOpenCount(strangerOut), 0);
    expectTakenBack(rig);

    // And the module is still followed when it restarts again.
    rig.module->unplug();
    rig.look();
    rig.module->plugIn();
    rig.look();
    EXPECT_TRUE(rig.connection->isActive());
    EXPECT_EQ(rig.connection->choice(Direction::output).text, "Pentrix Out");
}

TEST(ModuleConnection, ATwinAnnouncedInOneBatchWithTheModulesExitIsNotTakenForIt)
{
    ConnectionRig rig;
    rig.connect();
    const auto moduleOut = rig.identifierOf(Direction::output, "Pentrix Out");

    // The editor is busy: both announcements wait for it together.
    const auto twinOut = rig.bus.addOutput("Pentrix Out");
    rig.bus.removeOutput(moduleOut);
    rig.look();

    EXPECT_EQ(rig.connection->choice(Direction::output).text, "Pentrix Out (disconnected)");
    EXPECT_TRUE(rig.sentTo(twinOut).empty());
    EXPECT_EQ(rig.bus.getOpenCount(twinOut), 0);
    EXPECT_FALSE(rig.connection->isActive());
}

TEST(ModuleConnection, AnOverflowOfTheAnnouncementsLeavesTheChosenPortsAsTheyAre)
{
    struct Case
    {
        const char* name;
        std::function<void(ConnectionRig&)> meanwhile;
        const char* outputText;
        Names toModule;
    };
    const Case cases[] = {
        {"nothing changed", [](ConnectionRig&) {}, "Pentrix Out", {}},
        {"another port went and one came",
         [](ConnectionRig& rig)
         {
             rig.bus.removeOutput("Synth Out");
             rig.bus.addOutput("Late Out");
         },
         "Pentrix Out",
         {}},
        {"the module went and a stranger took its number",
         [](ConnectionRig& rig)
         {
             rig.module->unplug();
             rig.bus.addOutput("Stranger Out");
         },
         "Pentrix Out (disconnected)",
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.connect();
        c.meanwhile(rig);
        // What was announced meanwhile is lost; the listener catches up from the lists.
        rig.bus.overflowAnnouncements();
        ASSERT_TRUE(rig.settle());
        PanelRig::handlePendingMessages();

        EXPECT_EQ(rig.sentTo("Pentrix Out"), c.toModule);
        EXPECT_EQ(rig.connection->choice(Direction::output).text, c.outputText);
        EXPECT_EQ(rig.connection->isActive(), juce::String(c.outputText) == "Pentrix Out");
        EXPECT_EQ(rig.connection->listedNames(Direction::output), rig.bus.getOutputNames());
    }
}

TEST(ModuleConnection, AReplyWhileTheOutputIsAwayDoesNotSayTheChosenPortsAnswered)
{
    ConnectionRig rig;
    rig.connect();
    rig.bus.removeOutput("Pentrix Out");
    rig.look();
    ASSERT_EQ(rig.connection->choice(Direction::output).text, "Pentrix Out (disconnected)");

    rig.bus.send("Pentrix In", SysexCodec::probeReply());
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.connection->isActive());
    EXPECT_EQ(rig.reason(), "The module answered, but no MIDI output port is open.");
}
