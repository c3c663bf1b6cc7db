// SPDX-License-Identifier: GPL-3.0-or-later
// The JUCE port layer against a real ALSA sequencer: "Midi Through" echoes what we send, and the
// simulator tool answers on its own ports. Run inside the ALSA lane, where both exist.
//
//   alsa-port-check --list      prints the ports as JUCE lists them: "input <tab> name", ...
//   alsa-port-check --follow NAME
//                               the editor's connection without a window: takes the first ports
//                               named NAME once they are listed, then follows them alone and
//                               prints what the badge and the lists would show. SIGUSR1 opens
//                               both lists (they keep their ports), SIGUSR2 picks the entries
//                               chosen before from them again and closes them; SIGTERM stops.
//   alsa-port-check [gtest options]
//
// PENTRIX_SIM_PRESETS names the preset file the simulator was started with, PENTRIX_SIM_DUMP=config
// and PENTRIX_SIM_SILENT=1 say that it was started with --dump config and --silent. PENTRIX_SIM is
// the simulator program, which the announcement tests start and stop themselves.
// PENTRIX_KERNEL_MODULE names the sequencer port of a raw MIDI device the simulator was started on
// with --raw, PENTRIX_KERNEL_TRAFFIC the port of its --traffic device and PENTRIX_SIM_DIN=1 says
// that it sends at cable speed (--din); without them the kernel port's test is skipped.

#include "AlsaPortAnnouncements.h"
#include "EditorProtocol.h"
#include "JuceMidiPorts.h"
#include "ModuleConnection.h"
#include "PresetFile.h"
#include "PresetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;

using namespace std::chrono_literals;
using SysexCodec::Bytes;

namespace
{
constexpr auto timeout = 10s;
const juce::String throughPort = "Midi Through Port-0";
const juce::String simulatorPort = "Pentrix Module (simulated)";

/** Keeps what reaches it and lets the test thread wait for a number of messages. */
class Collector : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto* data = message.getRawData();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            received.emplace_back(data, data + message.getRawDataSize());
        }
        arrived.notify_all();
    }

    /** The first `count` messages, or fewer if they do not come in time. */
    std::vector<Bytes> waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, timeout, [&] { return received.size() >= count; });
        return received;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        received.clear();
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> received;
};

juce::String hexOf(const std::vector<Bytes>& messages)
{
    juce::StringArray lines;
    for (const auto& message : messages)
        lines.add(fixtures::hex(message));
    return lines.joinIntoString("\n");
}

/** The identifier of the first port of that name. */
juce::String identifierOf(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& name)
{
    for (const auto& port : ports)
        if (port.name == name)
            return port.identifier;
    return {};
}

juce::String namesOf(const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::StringArray names;
    for (const auto& port : ports)
        names.add(port.name);
    return names.joinIntoString(", ");
}

/** Our input listens to `inputName`, our output sends to `outputName`. */
struct Link
{
    Link(const juce::String& inputName, const juce::String& outputName)
        : input(identifierOf(ports.getInputs(), inputName))
    {
        ports.setInputEnabled(input, true);
        ports.addInputCallback(input, &collector);
        output = ports.openOutput(identifierOf(ports.getOutputs(), outputName));
        listening = ports.isInputEnabled(input);
    }

    ~Link() { ports.removeInputCallback(input, &collector); }

    void send(const Bytes& message) { output->sendMessageNow(juce::MidiMessage(message.data(), (int)message.size())); }

    Collector collector;
    JuceMidiPorts ports;
    const juce::String input;
    std::unique_ptr<MidiOutputPort> output;
    bool listening = false;
};

/** Runs the message loop until `done` holds, at most `limit`. */
bool dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

/** What the system announced about one client's ports, as "started 129-0", in order. */
struct Heard
{
    juce::StringArray of(int client) const
    {
        juce::StringArray lines;
        for (const auto& announcement : announcements)
            if (announcement.identifier.upToFirstOccurrenceOf("-", false, false).getIntValue() == client)
                lines.add((announcement.kind == PortAnnouncement::Kind::started ? "started " : "exited ") +
                          announcement.identifier);
        return lines;
    }

    std::vector<PortAnnouncement> announcements;
    bool allOnMessageThread = true;
};

MidiPorts::AnnouncementListener keepIn(Heard& heard)
{
    return [&heard](const PortAnnouncement& announcement)
    {
        heard.allOnMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
        heard.announcements.push_back(announcement);
    };
}

/** pentrix-module-sim under its own port name, stopped with SIGKILL as a crash would. */
struct Simulator
{
    explicit Simulator(const juce::StringArray& options)
    {
        juce::StringArray command {juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM", {}), "--name", name};
        command.addArray(options);
        started = command[0].isNotEmpty() && process.start(command, 0);
    }

    ~Simulator()
    {
        if (started)
            stop();
    }

    void stop()
    {
        process.kill();
        process.waitForProcessToFinish(10000);
        started = false;
    }

    /** Its output port as our input and its input as our output, once JUCE lists both. */
    juce::String inputAndOutput(JuceMidiPorts& ports) const
    {
        const auto input = identifierOf(ports.getInputs(), name);
        const auto output = identifierOf(ports.getOutputs(), name);
        return input.isEmpty() || output.isEmpty() ? juce::String() : input + " " + output;
    }

    static int clientOf(const juce::String& identifier)
    {
        return identifier.upToFirstOccurrenceOf("-", false, false).getIntValue();
    }

    const juce::String name = "Pentrix Announced";
    juce::ChildProcess process;
    bool started = false;
};

int listPorts()
{
    JuceMidiPorts ports;
    for (const auto& port : ports.getInputs())
        std::printf("input\t%s\t%s\n", port.name.toRawUTF8(), port.identifier.toRawUTF8());
    for (const auto& port : ports.getOutputs())
        std::printf("output\t%s\t%s\n", port.name.toRawUTF8(), port.identifier.toRawUTF8());
    return 0;
}

std::atomic<int> lastSignal {0};

extern "C" void noteSignal(int signal)
{
    lastSignal = signal;
}

/** A connection as the editor has it, driven by signals where a user would click. */
class FollowedModule : public ModuleConnection::Listener
{
public:
    explicit FollowedModule(juce::String nameToFollow) : name(std::move(nameToFollow)) {}

    void connectionStateChanged(const ModuleConnection::State& state) override
    {
        say(juce::String(state.active ? "ACTIVE: " : "INACTIVE: ") + state.reason);
    }

    /** Once a second: what a user would see and do. */
    void look()
    {
        if (!chosen)
            chooseWhenListed();
        const juce::String hears = connection.hearsAnnouncements() ? "heard" : "not heard";
        if (hears != heard)
            say("announcements " + (heard = hears));
        for (const auto direction : directions)
        {
            const auto text = connection.choice(direction).text;
            if (text != shown[index(direction)])
                say(juce::String(direction == ModuleConnection::Direction::input ? "input: " : "output: ") +
                    (shown[index(direction)] = text));
        }
    }

    void openLists()
    {
        for (const auto direction : directions)
            connection.holdList(direction, true);
        say("lists open");
    }

    /** The entries chosen before, as the open lists still show them. */
    void pickAgain()
    {
        for (const auto direction : directions)
        {
            const auto identifier = connection.choice(direction).port.identifier;
            const auto& listed = connection.listed(direction);
            int item = -1;
            for (int i = 0; i < listed.size() && item < 0; ++i)
                if (listed.getReference(i).identifier == identifier)
                    item = i;
            connection.choose(direction, item);
            say("picked again " + identifier + " from item " + juce::String(item) + ": " +
                connection.choice(direction).text);
            connection.holdList(direction, false);
        }
    }

private:
    static constexpr ModuleConnection::Direction directions[] {ModuleConnection::Direction::input,
                                                               ModuleConnection::Direction::output};
    static int index(ModuleConnection::Direction direction)
    {
        return direction == ModuleConnection::Direction::input ? 0 : 1;
    }

    void chooseWhenListed()
    {
        const auto input = identifierOf(connection.listed(ModuleConnection::Direction::input), name);
        const auto output = identifierOf(connection.listed(ModuleConnection::Direction::output), name);
        if (input.isEmpty() || output.isEmpty())
            return;
        chosen = true;
        say("chose " + input + " and " + output);
        connection.chooseByIdentifier(ModuleConnection::Direction::input, input);
        connection.chooseByIdentifier(ModuleConnection::Direction::output, output);
    }

    static void say(const juce::String& line)
    {
        std::printf("%s %s\n", juce::Time::getCurrentTime().formatted("%H:%M:%S").toRawUTF8(), line.toRawUTF8());
        std::fflush(stdout);
    }

    const juce::String name;
    bool chosen = false;
    juce::String heard;
    juce::String shown[2];
    JuceMidiPorts ports;
    ModuleConnection connection {ports, *this};
};

int follow(const juce::String& name)
{
    for (const auto signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        std::signal(signal, noteSignal);

    // A client of our own once there is a sequencer: JUCE's would otherwise be opened and closed at
    // each look while no port is open, and take the first free number, which a stranger is meant
    // to get.
    std::unique_ptr<juce::MidiOutput> keepsOurClient;
    FollowedModule followed(name);
    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        if (keepsOurClient == nullptr && juce::File("/dev/snd/seq").exists())
            keepsOurClient = juce::MidiOutput::createNewDevice("Follow Check");
        followed.look();
        switch (lastSignal.exchange(0))
        {
            case SIGUSR1:
                followed.openLists();
                break;
            case SIGUSR2:
                followed.pickAgain();
                break;
            case SIGTERM:
            case SIGINT:
                return 0;
            default:
                break;
        }
    }
}
} // namespace

TEST(AlsaSequencer, ListsTheSequencersOwnPortsBothWays)
{
    JuceMidiPorts ports;
    EXPECT_EQ(ports.unavailableReason(), "");
    EXPECT_TRUE(identifierOf(ports.getInputs(), throughPort).isNotEmpty()) << namesOf(ports.getInputs());
    EXPECT_TRUE(identifierOf(ports.getOutputs(), throughPort).isNotEmpty()) << namesOf(ports.getOutputs());
}

TEST(AlsaSequencer, MidiThroughEchoesEveryMessageFormWhole)
{
    // Each length the editor tells apart, and channel messages between them.
    juce::Random random {11};
    const auto presets = fixtures::randomPresets(random);
    const std::vector<Bytes> messages {
        SysexCodec::probe(),
        {0x90, 0x3C, 0x64},
        SysexCodec::probeReply(),
        PresetDumps::encodePresetDump(presets[3], 3),
        PresetDumps::encodeAllPresetsDump(presets),
        {0xB0, 0x07, 0x40},
        PresetDumps::encodeConfigDump(presets),
        SysexCodec::requestPreset(8),
    };

    Link link(throughPort, throughPort);
    ASSERT_TRUE(link.listening);
    ASSERT_NE(link.output, nullptr);

    for (const auto& message : messages)
        link.send(message);

    EXPECT_EQ(hexOf(link.collector.waitFor(messages.size())), hexOf(messages));
}

TEST(AlsaSequencer, SimulatorAnswersOnItsPortsAsItWasStarted)
{
    const auto presetFile = juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM_PRESETS", {});
    std::unique_ptr<juce::XmlElement> document;
    const auto error = PresetFile::read(juce::File(presetFile), document).getErrorMessage();
    ASSERT_NE(document, nullptr) << "PENTRIX_SIM_PRESETS=\"" << presetFile << "\": " << error;
    const auto presets = PresetDocument::readPresets(*document);
    const bool silent = juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM_SILENT", {}) == "1";
    const bool configDump = juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM_DUMP", {}) == "config";

    Link link(simulatorPort, simulatorPort);
    ASSERT_TRUE(link.listening) << "no simulator input among " << namesOf(link.ports.getInputs());
    ASSERT_NE(link.output, nullptr);

    // The handshake's answer, if any, and the dump in the form the simulator was told.
    std::vector<Bytes> firstAnswers;
    if (!silent)
        firstAnswers.push_back(SysexCodec::probeReply());
    firstAnswers.push_back(configDump ? PresetDumps::encodeConfigDump(presets)
                                      : PresetDumps::encodeAllPresetsDump(presets));

    // Each step ends with a message that is answered, so a missing answer is told apart from a
    // slow one, and an answer that should not come shows up in front of it.
    const struct
    {
        const char* what;
        std::vector<Bytes> sent;
        std::vector<Bytes> answers;
    } steps[] {
        {"handshake, then all presets", {SysexCodec::probe(), SysexCodec::requestAllPresets()}, firstAnswers},
        {"one preset", {SysexCodec::requestPreset(4)}, {PresetDumps::encodePresetDump(presets[4], 4)}},
        {"acknowledgements get no answer",
         {SysexCodec::probeAck(), SysexCodec::allPresetsAck(), SysexCodec::presetAck(), SysexCodec::requestPreset(8)},
         {PresetDumps::encodePresetDump(presets[8], 8)}},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        link.collector.clear();
        for (const auto& message : step.sent)
            link.send(message);
        EXPECT_EQ(hexOf(link.collector.waitFor(step.answers.size())), hexOf(step.answers));
    }
}

/** When each message of a size reached JUCE's MIDI input thread, beside the connection. */
class ArrivalClock : public juce::MidiInputCallback
{
public:
    explicit ArrivalClock(int sizeToTime) : size(sizeToTime) {}

    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        if (message.getRawDataSize() == size)
            last = juce::Time::getMillisecondCounterHiRes();
    }

    const int size;
    std::atomic<double> last {0.0};
};

/** What the panel is told by its connection, and when each dump reached the message thread. */
class ConnectionWatch : public ModuleConnection::Listener
{
public:
    void connectionStateChanged(const ModuleConnection::State& state) override { active = state.active; }
    void dumpArrived(const MidiInbox::Update& update) override
    {
        dumps.push_back(update);
        arrivedAt.push_back(juce::Time::getMillisecondCounterHiRes());
    }

    bool active = false;
    std::vector<MidiInbox::Update> dumps;
    std::vector<double> arrivedAt;
};

// "request all presets" asked this many times over the kernel port, each timed.
constexpr int requestsTimed = 9;

MidiInbox::Update updateOf(const Bytes& dump)
{
    return EditorProtocol::decodeDump(dump.data(), dump.size());
}

TEST(KernelPort, TheModuleIsHeardWholeWhateverAnInputListenedToBeforeCarries)
{
    const auto moduleName = juce::SystemStats::getEnvironmentVariable("PENTRIX_KERNEL_MODULE", {});
    if (moduleName.isEmpty())
        GTEST_SKIP() << "no simulator on a raw MIDI device (PENTRIX_KERNEL_MODULE)";
    const auto trafficName = juce::SystemStats::getEnvironmentVariable("PENTRIX_KERNEL_TRAFFIC", {});
    const bool din = juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM_DIN", {}) == "1";
    const bool configDump = juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM_DUMP", {}) == "config";
    std::unique_ptr<juce::XmlElement> document;
    PresetFile::read(juce::File(juce::SystemStats::getEnvironmentVariable("PENTRIX_SIM_PRESETS", {})), document);
    ASSERT_NE(document, nullptr) << "PENTRIX_SIM_PRESETS names no preset file";
    auto presets = PresetDocument::readPresets(*document);
    const auto dump = configDump ? PresetDumps::encodeConfigDump(presets) : PresetDumps::encodeAllPresetsDump(presets);

    JuceMidiPorts ports;
    ConnectionWatch watch;
    ModuleConnection connection(ports, watch);
    using Direction = ModuleConnection::Direction;
    const auto moduleIn = identifierOf(connection.listed(Direction::input), moduleName);
    const auto moduleOut = identifierOf(connection.listed(Direction::output), moduleName);
    ASSERT_TRUE(moduleIn.isNotEmpty() && moduleOut.isNotEmpty()) << namesOf(connection.listed(Direction::input));

    // The editor listened to the port with the clock and the notes before the module's.
    if (trafficName.isNotEmpty())
    {
        const auto trafficIn = identifierOf(connection.listed(Direction::input), trafficName);
        ASSERT_TRUE(trafficIn.isNotEmpty()) << namesOf(connection.listed(Direction::input));
        connection.chooseByIdentifier(Direction::input, trafficIn);
        dispatchUntil([] { return false; }, 300ms);
    }
    connection.chooseByIdentifier(Direction::input, moduleIn);
    connection.chooseByIdentifier(Direction::output, moduleOut);
    ASSERT_TRUE(dispatchUntil([&] { return watch.active && !watch.dumps.empty(); })) << "no handshake, or no dump";
    EXPECT_TRUE(watch.dumps[0] == updateOf(dump));

    // "Request all presets", timed to the dump's arrival on the message thread, where the table
    // takes it, and on JUCE's input thread; nine times, one after the other.
    ArrivalClock onInputThread((int)dump.size());
    ports.addInputCallback(moduleIn, &onInputThread);
    std::vector<double> millis, inputThreadMillis;
    for (int i = 0; i < requestsTimed; ++i)
    {
        const auto requestedAt = juce::Time::getMillisecondCounterHiRes();
        connection.send(SysexCodec::requestAllPresets());
        ASSERT_TRUE(dispatchUntil([&] { return watch.dumps.size() >= millis.size() + 2; }));
        EXPECT_TRUE(watch.dumps.back() == updateOf(dump));
        millis.push_back(watch.arrivedAt.back() - requestedAt);
        inputThreadMillis.push_back(onInputThread.last - requestedAt);
    }
    ports.removeInputCallback(moduleIn, &onInputThread);
    std::sort(millis.begin(), millis.end());
    std::sort(inputThreadMillis.begin(), inputThreadMillis.end());
    const auto wireMillis = din ? (double)dump.size() * 10.0 / 31.25 : 0.0;
    std::printf("kernel port, %s, %s: request all presets to the dump on the message thread median %.1f ms, "
                "max %.1f ms of %d (%zu bytes, wire time %.1f ms; on JUCE's input thread median %.1f ms)\n",
                din ? "3,125 bytes a second" : "full speed", configDump ? "ConfigDump" : "AllPresetsDump",
                millis[millis.size() / 2], millis.back(), requestsTimed, dump.size(), wireMillis,
                inputThreadMillis[inputThreadMillis.size() / 2]);

    // One preset asked for, one sent and asked for again.
    const auto before = watch.dumps.size();
    connection.send(SysexCodec::requestPreset(4));
    ASSERT_TRUE(dispatchUntil([&] { return watch.dumps.size() >= before + 1; }));
    EXPECT_TRUE(watch.dumps.back() == updateOf(PresetDumps::encodePresetDump(presets[4], 4)));
    auto edited = presets[4];
    for (auto& button : edited.buttons)
        button.cc = button.cc % 127 + 1;
    connection.send(PresetDumps::encodePresetDump(edited, 4));
    connection.send(SysexCodec::requestPreset(4));
    ASSERT_TRUE(dispatchUntil([&] { return watch.dumps.size() >= before + 2; }));
    EXPECT_TRUE(watch.dumps.back() == updateOf(PresetDumps::encodePresetDump(edited, 4)));
}

/** A port layer that listens, and a simulator that it hears start and exit. */
class AlsaAnnouncements : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ports->listenForPortChanges(keepIn(heard))); }

    /** Starts the simulator and waits until JUCE lists both its ports. */
    bool startSimulator(const juce::StringArray& options)
    {
        simulator = std::make_unique<Simulator>(options);
        juce::String listed;
        if (!simulator->started ||
            !dispatchUntil([&] { return (listed = simulator->inputAndOutput(*ports)).isNotEmpty(); }))
            return false;
        identifiers = juce::StringArray::fromTokens(listed, false);
        client = Simulator::clientOf(identifiers[0]);
        return true;
    }

    juce::String told() const { return heard.of(client).joinIntoString(", "); }

    /** What was told of each of the simulator's ports, "started, exited", one line each. The two
        ports may exit in either order. */
    juce::String toldOfEachPort() const
    {
        juce::StringArray lines;
        for (const auto& identifier : identifiers)
        {
            juce::StringArray kinds;
            for (const auto& line : heard.of(client))
                if (line.fromFirstOccurrenceOf(" ", false, false) == identifier)
                    kinds.add(line.upToFirstOccurrenceOf(" ", false, false));
            lines.add(identifier + ": " + kinds.joinIntoString(", "));
        }
        return lines.joinIntoString("\n");
    }

    /** The same kinds, in order, for each port. */
    juce::String eachPort(const char* kinds) const
    {
        juce::StringArray lines;
        for (const auto& identifier : identifiers)
            lines.add(identifier + ": " + kinds);
        return lines.joinIntoString("\n");
    }

    Heard heard;
    // With no port open, JUCE opens its client for each look at the lists and closes it again;
    // opened in between, it could take a number the simulator's restart would otherwise get back.
    const std::unique_ptr<juce::MidiOutput> keepsOurClient = juce::MidiOutput::createNewDevice("Announcement Check");
    std::unique_ptr<JuceMidiPorts> ports = std::make_unique<JuceMidiPorts>();
    std::unique_ptr<Simulator> simulator;
    juce::StringArray identifiers;
    int client = -1;
};

TEST_F(AlsaAnnouncements, PortsThatStartAndExitAreToldInOrderUnderJucesIdentifiers)
{
    ASSERT_TRUE(startSimulator({})) << "PENTRIX_SIM does not name a simulator that starts";
    simulator->stop();
    ASSERT_TRUE(dispatchUntil([&] { return heard.of(client).size() >= 4; })) << told();

    EXPECT_EQ(heard.of(client).size(), 4) << told();
    EXPECT_EQ(toldOfEachPort(), eachPort("started, exited"));
    EXPECT_TRUE(heard.allOnMessageThread);
}

TEST_F(AlsaAnnouncements, ARestartUnderTheSameIdentifiersIsToldAsExitedThenStarted)
{
    // Closed and opened again within the same process, far faster than any look at the lists.
    ASSERT_TRUE(startSimulator({"--restart-after", "300", "--restart-gap", "20"}))
        << "PENTRIX_SIM does not name a simulator that starts";
    ASSERT_TRUE(dispatchUntil([&] { return heard.of(client).size() >= 6; })) << told();

    EXPECT_EQ(heard.of(client).size(), 6) << told();
    EXPECT_EQ(toldOfEachPort(), eachPort("started, exited, started"));
    EXPECT_EQ(simulator->inputAndOutput(*ports), identifiers.joinIntoString(" "))
        << "listed under other identifiers after the restart";
}

TEST_F(AlsaAnnouncements, NothingIsToldOnceTheListenerIsGone)
{
    ASSERT_TRUE(startSimulator({})) << "PENTRIX_SIM does not name a simulator that starts";
    dispatchUntil([&] { return heard.of(client).size() >= 2; });
    heard.announcements.clear();

    // Its exits are on their way to the message thread when the listener goes.
    simulator->stop();
    juce::Thread::sleep(200);
    ports.reset();
    dispatchUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(told(), "");
}

TEST_F(AlsaAnnouncements, TheListeningPortIsInNoList)
{
    Heard ours;
    const auto announcements = AlsaPortAnnouncements::open(keepIn(ours));
    ASSERT_NE(announcements, nullptr);
    const auto ourClient = juce::String(announcements->getClientId());

    // The client is there, with its port; only the lists leave it out.
    const auto clients = juce::File("/proc/asound/seq/clients").loadFileAsString();
    EXPECT_TRUE(clients.contains("Client " + ourClient.paddedLeft(' ', 3) + " : \"Pentrix port announcements\""))
        << clients;

    for (const auto& list : {ports->getInputs(), ports->getOutputs()})
        for (const auto& port : list)
            EXPECT_NE(Simulator::clientOf(port.identifier), announcements->getClientId()) << port.name;
}

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 1 && juce::String(argv[1]) == "--list")
        return listPorts();
    if (argc > 2 && juce::String(argv[1]) == "--follow")
        return follow(argv[2]);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
