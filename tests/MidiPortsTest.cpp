// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorProtocol.h"
#include "JuceMidiPorts.h"
#include "PresetDumps.h"
#include "PresetFixtures.h"
#include "VirtualModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;
using namespace pentrix::sim;

using namespace std::chrono_literals;
using SysexCodec::Bytes;

namespace
{
// Tests the MIDI port layer: a virtual bus with its port views and a simulated module, and at the
// end the JUCE-backed ports on a machine without MIDI. Messages sent to an output reach the
// module, whose answers come back through an input on a delivery thread to the registered
// callbacks. The tests therefore wait for the bus to settle before they read results, and
// callbacks guard what both threads touch with a mutex or atomics. Several tests pin down how
// inputs start, stop and share one parser, since the bus imitates JUCE and ALSA there. This
// timeout bounds the waits, so a lost message fails a test instead of hanging it.
constexpr auto timeout = 5s;
const juce::String modulePort = "Pentrix Module";

juce::MidiMessage toMidi(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), (int)bytes.size());
}

Bytes bytesOf(const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

// Gives a message sequence as one string, so a single comparison checks kinds, count and order,
// and a failure prints readable names.
juce::String namesOf(const std::vector<Bytes>& messages)
{
    juce::StringArray names;
    for (const auto& message : messages)
        names.add(SysexCodec::nameOf(message.data(), message.size()));
    return names.joinIntoString(",");
}

/** Keeps what reaches it. */
class Collector : public juce::MidiInputCallback
{
public:
    // Runs on the delivery thread while the test's thread may call get(), hence the lock here and
    // the copy returned there.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        received.push_back(bytesOf(message));
    }

    std::vector<Bytes> get()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

private:
    std::mutex mutex;
    std::vector<Bytes> received;
};

/** The editor's side of the protocol without the connection: answers on its output from the
    delivery thread, as the connection does, and keeps the presets the module sends. */
class EditorSide : public juce::MidiInputCallback
{
public:
    explicit EditorSide(MidiOutputPort& port) : output(port) {}

    // The lock covers the whole handler, so pairs() sees a dump either fully stored or not at all.
    // Replies go out before the values are stored, so seeing an acknowledgement in the sent list
    // does not yet mean the presets are updated.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto* data = message.getRawData();
        const auto size = (std::size_t)message.getRawDataSize();
        const std::lock_guard<std::mutex> lock(mutex);

        const auto response = EditorProtocol::respond(data, size);
        for (const auto& reply : response.replies)
            output.sendMessageNow(toMidi(reply));
        PresetDumps::storeValues(EditorProtocol::decodeDump(data, response.kind).values, presets);
    }

    // The presets as the hex of one AllPresetsDump, the same form modulePairs() gives, so both
    // sides compare as text.
    juce::String pairs()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return fixtures::hex(PresetDumps::encodeAllPresetsDump(presets));
    }

private:
    MidiOutputPort& output;
    std::mutex mutex;
    juce::Array<Preset> presets = fixtures::defaultPresets();
};

/** The module's pair of ports and an idle pair beside it. */
struct RigPorts
{
    RigPorts()
    {
        // The idle pair goes in first, so the module is not the first port listed and picking it
        // by position would show up.
        bus.addInput("Thru");
        bus.addOutput("Thru");
        moduleIn = bus.addInput(modulePort);
        moduleOut = bus.addOutput(modulePort);
    }

    VirtualMidiBus bus;
    juce::String moduleIn, moduleOut; // identifiers
};

/** The module on its ports, and the editor's view of the bus with the module's output open. */
struct ModuleRig : RigPorts
{
    // Encodes the module's presets exactly as EditorSide::pairs() does its own, so equal strings
    // mean equal dumps.
    juce::String modulePairs() { return fixtures::hex(PresetDumps::encodeAllPresetsDump(module.getPresets())); }

    // Member order matters: the generator must exist before the module that draws its presets from
    // it. The output and the view are declared last, so they go before the module and the bus they
    // depend on.
    juce::Random random {7};
    VirtualModule module {bus, modulePort, modulePort, SimulatedModule(fixtures::randomPresets(random))};
    VirtualMidiPorts ports {bus};
    std::unique_ptr<MidiOutputPort> output = ports.openOutput(moduleOut);
};
} // namespace

TEST(VirtualMidiPorts, HandshakeWithTheModuleBringsItsPresets)
{
    ModuleRig rig;
    ASSERT_NE(rig.output, nullptr);
    EditorSide editor(*rig.output);
    rig.ports.setInputEnabled(rig.moduleIn, true);
    // Registered before the probe is sent, so the module's first answer finds a listener.
    rig.ports.addInputCallback(rig.moduleIn, &editor);

    rig.output->sendMessageNow(toMidi(SysexCodec::probe()));

    // The test sends only the probe; the other three messages are EditorSide's answers. The second
    // wait is needed because the last acknowledgement leaves before the dump it answers is stored.
    ASSERT_TRUE(rig.bus.waitForSent(modulePort, 4, timeout));
    ASSERT_TRUE(rig.bus.waitUntilDelivered(timeout));
    EXPECT_EQ(namesOf(rig.bus.getSent(modulePort)), "Probe,ProbeAck,RequestAllPresets,AllPresetsAck");
    EXPECT_EQ(rig.module.getReceivedNames().joinIntoString(","), "Probe,ProbeAck,RequestAllPresets,AllPresetsAck");
    EXPECT_EQ(editor.pairs(), rig.modulePairs());
    // Nothing may reach the idle output beside the module's.
    EXPECT_TRUE(rig.bus.getSent("Thru").empty());

    // The editor is declared after the rig and is destroyed first, so it must be unregistered
    // before the bus is left with a pointer to it.
    rig.ports.removeInputCallback(rig.moduleIn, &editor);
}

TEST(VirtualMidiPorts, RequestsAreAnsweredWithDumpsAndUploadsAreStored)
{
    // Each row is a request, the form the module answers in, and what the editor is then seen to
    // send. A ConfigDump draws no acknowledgement, so its row lists the request alone.
    const struct
    {
        Bytes request;
        SimulatedModule::DumpForm form;
        const char* editorSends; // the request and the acknowledgement, if any
        int onlyPreset;          // -1: all nine come back
    } cases[] {
        {SysexCodec::requestPreset(4), SimulatedModule::DumpForm::allPresetsDump, "RequestPreset,PresetAck", 4},
        {SysexCodec::requestAllPresets(), SimulatedModule::DumpForm::allPresetsDump, "RequestAllPresets,AllPresetsAck",
         -1},
        {SysexCodec::requestAllPresets(), SimulatedModule::DumpForm::configDump, "RequestAllPresets", -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.editorSends);
        ModuleRig rig;
        rig.module.withModule([&](SimulatedModule& m) { m.setDumpForm(c.form); });
        EditorSide editor(*rig.output);
        rig.ports.setInputEnabled(rig.moduleIn, true);
        rig.ports.addInputCallback(rig.moduleIn, &editor);

        rig.output->sendMessageNow(toMidi(c.request));
        ASSERT_TRUE(rig.bus.waitForSent(modulePort, 1, timeout));
        ASSERT_TRUE(rig.bus.waitUntilDelivered(timeout));
        EXPECT_EQ(namesOf(rig.bus.getSent(modulePort)), c.editorSends);

        // EditorSide starts from the default presets. For the row asking for preset 4, only that
        // slot should take the module's values and the other eight stay at their defaults.
        auto expected = c.onlyPreset < 0 ? rig.module.getPresets() : fixtures::defaultPresets();
        if (c.onlyPreset >= 0)
            expected.set(c.onlyPreset, rig.module.getPresets()[c.onlyPreset]);
        EXPECT_EQ(editor.pairs(), fixtures::hex(PresetDumps::encodeAllPresetsDump(expected)));

        rig.ports.removeInputCallback(rig.moduleIn, &editor);
    }

    ModuleRig rig;
    auto uploaded = fixtures::defaultPresets();
    // Borrows the module's random preset 7 for slot 2, so a stored upload shows as the module's
    // slot 2 taking on those values.
    uploaded.set(2, rig.module.getPresets()[7]);
    rig.output->sendMessageNow(toMidi(PresetDumps::encodePresetDump(uploaded[2], 2)));
    ASSERT_TRUE(rig.bus.waitForSent(modulePort, 1, timeout));
    auto expected = rig.module.getPresets();
    expected.set(2, uploaded[2]);
    EXPECT_EQ(rig.modulePairs(), fixtures::hex(PresetDumps::encodeAllPresetsDump(expected)));
    EXPECT_EQ(rig.module.getReceivedNames().joinIntoString(","), "PresetDump");
}

TEST(VirtualMidiBus, DeliversOnlyFromEnabledInputsToTheCallbacksRegisteredThere)
{
    VirtualMidiBus bus;
    for (const auto* name : {"A", "B", "C"})
        bus.addInput(name);
    bus.setInputEnabled("A", true);
    bus.setInputEnabled("B", true);

    Collector onA, onAll, onC;
    bus.addInputCallback("A", &onA);
    // An empty identifier registers for every input, though still only enabled ones deliver.
    bus.addInputCallback("", &onAll);
    bus.addInputCallback("C", &onC); // C is not enabled: taken no more than JUCE takes it

    // The second byte carries the port's number, so a received message tells which input it came
    // from.
    const auto messageFrom = [](std::uint8_t port) { return Bytes {0xb0, port, 0x7f}; };
    const auto sendOneEach = [&]
    {
        // Maps 0, 1, 2 to the ports A, B, C, sending one message into each whether or not it is
        // enabled.
        for (std::uint8_t port = 0; port < 3; ++port)
            bus.send(juce::String::charToString(juce::juce_wchar('A' + port)), messageFrom(port));
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
    };

    sendOneEach();
    EXPECT_EQ(onA.get(), std::vector<Bytes> {messageFrom(0)});
    auto all = onAll.get();
    // Sorted so that the check does not depend on the order in which messages from different
    // inputs are delivered.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<Bytes> {messageFrom(0), messageFrom(1)}));
    EXPECT_TRUE(onC.get().empty());

    // The second round leaves each port short of something: A keeps its callback but is disabled,
    // B is enabled with no one left to hear it, and C is enabled but its callback was refused
    // while it was not.
    bus.setInputEnabled("C", true);
    bus.setInputEnabled("A", false);
    bus.removeInputCallback("", &onAll);
    sendOneEach();
    EXPECT_EQ(onA.get().size(), 1u) << "A is disabled";
    EXPECT_EQ(onAll.get().size(), 2u) << "unregistered";
    EXPECT_TRUE(onC.get().empty()) << "a port with no callback drops what it receives";

    // A view takes back what was done through it, and only that; it goes by identifier only.
    Collector viaView;
    {
        VirtualMidiPorts ports(bus);
        // Listed in the order added, so index 1 is B and index 2 is C. Both are already enabled on
        // the bus itself.
        const auto inputs = ports.getInputs();
        ports.setInputEnabled(inputs[1].identifier, true);
        ports.setInputEnabled(inputs[2].identifier, true);
        ports.addInputCallback("", &viaView);
        ports.addInputCallback("B", &viaView);
        EXPECT_EQ(bus.countRegistrations(&viaView), 0) << "taken by name or for every input";
        ports.addInputCallback(inputs[1].identifier, &viaView);
        bus.send("B", messageFrom(1));
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
        ASSERT_EQ(viaView.get().size(), 1u);
    }
    // B and C were enabled on the bus before the view existed, so the view's end must not disable
    // them.
    EXPECT_TRUE(bus.isInputEnabled("B"));
    EXPECT_TRUE(bus.isInputEnabled("C"));
    sendOneEach();
    // B still delivers, so an unchanged count shows that the registration made through the view
    // went with it.
    EXPECT_EQ(viaView.get().size(), 1u);
}

/** Keeps the sizes of the SysEx pieces that reach it before the whole message. */
class PieceCollector : public Collector
{
public:
    // The size JUCE passes is the running total of the message so far, not the length of the
    // latest piece. The list has no lock, so read it only once the bus has delivered everything.
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int numBytesSoFar, double) override
    {
        pieces.push_back(numBytesSoFar);
    }

    std::vector<int> pieces;
};

TEST(VirtualMidiBus, PutsAHardwarePortsPiecesTogetherInOneParserForAllInputsAsJuceDoes)
{
    juce::Random random {3};
    const auto dump = PresetDumps::encodeConfigDump(fixtures::randomPresets(random));
    // The dump is cut where the bus itself would cut it for a hardware port, so the halves sent by
    // hand below match real pieces.
    const auto split = dump.begin() + (std::ptrdiff_t)VirtualMidiBus::hardwarePieceBytes;

    // A whole ConfigDump from a hardware port arrives in two pieces and is put together.
    {
        VirtualMidiBus bus;
        bus.addInput(modulePort);
        bus.setInputHardware(modulePort, true);
        bus.setInputEnabled(modulePort, true);
        PieceCollector onModule;
        bus.addInputCallback(modulePort, &onModule);
        bus.send(modulePort, dump);
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
        // Only the first piece is reported as partial. The second completes the SysEx, which then
        // arrives as one ordinary message equal to the dump.
        EXPECT_EQ(onModule.pieces, std::vector<int> {256});
        EXPECT_EQ(onModule.get(), std::vector<Bytes> {dump});
    }

    // Between its two pieces, another input brings a message.
    struct Case
    {
        const char* name;
        Bytes between;
        bool otherEnabled;
        bool dumpWhole;
    };
    // A clock is a real-time byte, which MIDI allows inside a SysEx, so the dump survives it. A
    // note's status byte ends the SysEx in the shared parser and the dump is lost, unless its
    // input is disabled and the note never gets to the parser.
    const Case cases[] = {
        {"a clock from another enabled input", {0xf8}, true, true},
        {"a note from another enabled input", {0x90, 0x3c, 0x64}, true, false},
        {"a note from an input not enabled", {0x90, 0x3c, 0x64}, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VirtualMidiBus bus;
        bus.addInput(modulePort);
        bus.addInput("Other");
        bus.setInputEnabled(modulePort, true);
        bus.setInputEnabled("Other", c.otherEnabled);
        Collector onModule, onOther;
        bus.addInputCallback(modulePort, &onModule);
        bus.addInputCallback("Other", &onOther);

        // The port is not marked as hardware here, so the test makes the pieces itself. Waiting
        // after each send fixes the order in which the parser sees them, as they come from two
        // inputs.
        bus.send(modulePort, Bytes(dump.begin(), split));
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
        bus.send("Other", c.between);
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
        bus.send(modulePort, Bytes(split, dump.end()));
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));

        EXPECT_EQ(onModule.get(), c.dumpWhole ? std::vector<Bytes> {dump} : std::vector<Bytes> {});
        EXPECT_EQ(onOther.get(), c.otherEnabled ? std::vector<Bytes> {c.between} : std::vector<Bytes> {});
    }
}

// Disabling the last enabled input makes the shared thread wind down for a set time. An input
// enabled within that time counts as enabled but gets no thread, and the passing of time does not
// repair it.
TEST(VirtualMidiBus, OneInputThreadEndsWithTheLastInputAndAStartDuringItsWindDownIsLost)
{
    struct Case
    {
        const char* name;
        // Starts with A enabled and heard; B is another input.
        std::function<void(VirtualMidiBus&, std::int64_t& now)> act;
        bool heard;
    };
    const auto wound = VirtualMidiBus::inputThreadWindDownMillis;
    const Case cases[] = {
        {"A disabled and enabled again at once",
         [](VirtualMidiBus& bus, std::int64_t&)
         {
             bus.setInputEnabled("A", false);
             bus.setInputEnabled("A", true);
         },
         false},
        {"the same, and the thread has ended since",
         [wound](VirtualMidiBus& bus, std::int64_t& now)
         {
             bus.setInputEnabled("A", false);
             bus.setInputEnabled("A", true);
             // Time alone is no cure: the start was already lost when the thread was still winding
             // down.
             now += wound;
         },
         false},
        {"A enabled again once the thread has ended",
         [wound](VirtualMidiBus& bus, std::int64_t& now)
         {
             bus.setInputEnabled("A", false);
             now += wound;
             bus.setInputEnabled("A", true);
         },
         true},
        {"a lost start mended by disabling and enabling after the end",
         [wound](VirtualMidiBus& bus, std::int64_t& now)
         {
             bus.setInputEnabled("A", false);
             bus.setInputEnabled("A", true);
             now += wound;
             // The thread has ended by now, so this disable starts no new wind-down and the enable
             // right after it can start a fresh thread.
             bus.setInputEnabled("A", false);
             bus.setInputEnabled("A", true);
         },
         true},
        {"B enabled across the swap keeps the thread",
         [](VirtualMidiBus& bus, std::int64_t&)
         {
             // B is enabled before A goes and disabled after A is back, so there is no moment
             // without an enabled input and the thread does not begin to end.
             bus.setInputEnabled("B", true);
             bus.setInputEnabled("A", false);
             bus.setInputEnabled("A", true);
             bus.setInputEnabled("B", false);
         },
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VirtualMidiBus bus;
        std::int64_t now = 0;
        // The clock moves only when a case adds to it, so a wind-down is either not begun to pass
        // or fully over, whatever the machine's speed.
        bus.setInputThreadClock([&now] { return now; });
        bus.addInput("A");
        bus.addInput("B");
        // Adding inputs is not enough to start the thread; one has to be enabled.
        EXPECT_FALSE(bus.isInputThreadRunning());
        bus.setInputEnabled("A", true);
        Collector onA;
        bus.addInputCallback("A", &onA);
        bus.send("A", Bytes {0xb0, 1, 1});
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
        // Shows that A is heard before the case acts, so a missing second message can be put down
        // to the case.
        ASSERT_EQ(onA.get().size(), 1u);

        c.act(bus, now);
        bus.send("A", Bytes {0xb0, 1, 2});
        ASSERT_TRUE(bus.waitUntilDelivered(timeout));
        EXPECT_EQ(onA.get().size(), c.heard ? 2u : 1u);
        EXPECT_EQ(bus.isInputThreadRunning(), c.heard);
        // The clock function refers to now, which is destroyed before the bus, so it is taken out
        // first.
        bus.setInputThreadClock(nullptr);
    }
}

TEST(VirtualMidiPorts, ListsPortsByIdentifierAndOpensOnlyTheOnesListed)
{
    VirtualMidiBus bus;
    // Two ports share a name on purpose, so that only the identifier can tell them apart.
    const auto one = bus.addOutput("Twin");
    const auto two = bus.addOutput("Twin");
    const auto broken = bus.addOutput("Broken");
    bus.addInput("In");
    bus.setOutputFailsToOpen(broken, true);
    VirtualMidiPorts ports(bus);

    const auto outputs = ports.getOutputs();
    ASSERT_EQ(outputs.size(), 3);
    EXPECT_EQ(bus.getOutputNames().joinIntoString(","), "Twin,Twin,Broken");
    EXPECT_TRUE(outputs[0].identifier == one && outputs[1].identifier == two && outputs[2].identifier == broken);
    EXPECT_NE(one, two);
    for (const auto& output : outputs)
        EXPECT_NE(output.identifier, output.name);
    EXPECT_EQ(ports.getInputs().size(), 1);

    // None of these is a listed identifier: names are refused even where a port bears them, and so
    // are the empty string and an unknown identifier.
    for (const auto* notListed : {"", "Twin", "Broken", "vmidi:99"})
        EXPECT_EQ(ports.openOutput(notListed), nullptr) << notListed;
    // This one is listed but set to fail, and a failed attempt must not count as an open port.
    EXPECT_EQ(ports.openOutput(broken), nullptr);
    EXPECT_EQ(bus.getOpenCount(broken), 0);

    {
        auto second = ports.openOutput(two);
        ASSERT_NE(second, nullptr);
        // The count follows the returned object's life: 1 while it is held, 0 again after the
        // scope ends.
        EXPECT_EQ(bus.getOpenCount(two), 1);
        second->sendMessageNow(toMidi(SysexCodec::probe()));
        EXPECT_EQ(bus.getSent(two), std::vector<Bytes> {SysexCodec::probe()});
        EXPECT_TRUE(bus.getSent(one).empty());
    }
    EXPECT_EQ(bus.getOpenCount(two), 0);
    bus.clearSent(two);
    EXPECT_TRUE(bus.getSent(two).empty());

    // A port that goes leaves the list and cannot be opened; one the editor holds still takes
    // messages, which reach no one. A port added then takes the lowest free identifier, as ALSA
    // gives a restarted program its client number again.
    auto first = ports.openOutput(one);
    std::atomic<int> heard {0};
    bus.setOutputListener(one, [&heard](const juce::MidiMessage&) { ++heard; });
    bus.removeOutput(one);
    bus.removeInput("In");
    EXPECT_EQ(ports.getOutputs().size(), 2);
    EXPECT_TRUE(ports.getInputs().isEmpty());
    EXPECT_EQ(ports.openOutput(one), nullptr);
    first->sendMessageNow(toMidi(SysexCodec::probe()));
    // The bus still records what is sent to the removed port, while the listener set above is not
    // called.
    EXPECT_EQ(bus.getSent(one).size(), 1u);
    EXPECT_EQ(heard, 0);

    const auto again = bus.addOutput("Twin");
    EXPECT_EQ(again, one);
    // The returning port reuses the first identifier but goes to the end of the list, so position
    // and identifier must not be taken for each other.
    EXPECT_EQ(bus.getOutputNames().joinIntoString(","), "Twin,Broken,Twin");
    EXPECT_EQ(bus.getOutputs()[2].identifier, one);
}

TEST(VirtualMidiPorts, AnInputBackUnderItsIdentifierIsHeardOnlyOnceEnabledAnew)
{
    VirtualMidiBus bus;
    // Each lone disable below is given the time JUCE's input thread takes to end.
    std::int64_t now = 0;
    bus.setInputThreadClock([&now] { return now; });
    const auto in = bus.addInput("Module");
    Collector collector;
    // Returns whether the bus finished delivering, not whether anyone heard the message; the
    // collector's count tells that.
    const auto deliver = [&]
    {
        bus.send(in, Bytes {0xb0, 1, 1});
        return bus.waitUntilDelivered(timeout);
    };

    // The device manager's view: the identifier stays enabled, on a connection that is dead.
    bus.setInputEnabled(in, true);
    bus.addInputCallback(in, &collector);
    bus.removeInput(in);
    ASSERT_EQ(bus.addInput("Module"), in);
    // The flag outlives the port, so being enabled is no proof that messages arrive.
    EXPECT_TRUE(bus.isInputEnabled(in));
    ASSERT_TRUE(deliver());
    EXPECT_TRUE(collector.get().empty());

    // The editor's view forgets an input it enabled once it sees the port gone.
    {
        VirtualMidiPorts ports(bus);
        // Clears the stale enabling first. The lone disable ends the input thread, so the clock
        // must pass the wind-down before the enable or that start would be lost.
        ports.setInputEnabled(in, false);
        now += VirtualMidiBus::inputThreadWindDownMillis;
        ports.setInputEnabled(in, true);
        ASSERT_TRUE(deliver());
        EXPECT_EQ(collector.get().size(), 1u);

        bus.removeInput(in);
        EXPECT_TRUE(ports.getInputs().isEmpty());
        // Unlike the bus above, the view no longer reports the input as enabled, so the next
        // enable is a real one and needs no disable before it.
        EXPECT_FALSE(ports.isInputEnabled(in));
        now += VirtualMidiBus::inputThreadWindDownMillis;
        bus.addInput("Module");
        ports.setInputEnabled(in, true);
        ASSERT_TRUE(deliver());
        // The collector was registered once, at the start, and is heard again here: the
        // registration survives removals, and only the connection had to be made anew.
        EXPECT_EQ(collector.get().size(), 2u);
    }
    bus.removeInputCallback(in, &collector);
    bus.setInputThreadClock(nullptr);
}

TEST(VirtualMidiBus, DestroyingAPortWaitsForTheRunningCallbackAsAlsaDoes)
{
    VirtualMidiBus bus;
    const auto in = bus.addInput("In");
    const auto out = bus.addOutput("Out");
    bus.setInputEnabled(in, true);
    auto port = bus.openOutput(out);

    // Marks its start and its end with a sleep between them, so the test can close the port while
    // the callback is surely running.
    struct Holding : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override
        {
            entered = true;
            std::this_thread::sleep_for(200ms);
            left = true;
        }
        std::atomic<bool> entered {false}, left {false};
    } callback;
    bus.addInputCallback(in, &callback);
    bus.send(in, Bytes {0xb0, 1, 1});

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Closing the port before the callback has begun would prove nothing, so the test first waits
    // for it, up to the deadline.
    while (!callback.entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(callback.entered);
    // Has to block for the rest of the 200 ms sleep. If it returned early, left would still be
    // false on the next line.
    port.reset();
    EXPECT_TRUE(callback.left) << "the port went while a callback held the client's lock";
    bus.removeInputCallback(in, &callback);
}

TEST(VirtualMidiBus, RemovingACallbackWaitsForTheOneRunning)
{
    VirtualMidiBus bus;
    bus.addInput("A");
    bus.setInputEnabled("A", true);

    // Holds the delivery thread inside the callback until the test releases it. All flags but the
    // atomic count are guarded by the mutex.
    struct Blocking : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override
        {
            ++calls;
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            // The wait gives up the mutex, so the test and the remover can take it meanwhile, and
            // the timeout keeps a failed test from blocking for good.
            changed.wait_for(lock, timeout, [this] { return released; });
            // Notes, as the callback ends, whether the removal had already returned; it must not
            // have.
            removeHadReturned = removeReturned;
        }

        std::atomic<int> calls {0};
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false, removeReturned = false, removeHadReturned = false;
    } callback;

    bus.addInputCallback("A", &callback);
    bus.send("A", Bytes {0xb0, 1, 1});
    {
        std::unique_lock<std::mutex> lock(callback.mutex);
        ASSERT_TRUE(callback.changed.wait_for(lock, timeout, [&] { return callback.entered; }));
    }

    // The removal is expected to block until the callback ends, and this thread is the one that
    // must release it, so it runs on a thread of its own.
    std::thread remover(
        [&]
        {
            bus.removeInputCallback("A", &callback);
            const std::lock_guard<std::mutex> lock(callback.mutex);
            callback.removeReturned = true;
            callback.changed.notify_all();
        });

    {
        std::unique_lock<std::mutex> lock(callback.mutex);
        // Here running out of time is the good outcome: after 100 ms the removal must still be
        // waiting.
        EXPECT_FALSE(callback.changed.wait_for(lock, 100ms, [&] { return callback.removeReturned; }))
            << "remove returned while the callback was still running";
        callback.released = true;
        callback.changed.notify_all();
    }
    remover.join();

    EXPECT_TRUE(callback.removeReturned);
    EXPECT_FALSE(callback.removeHadReturned);

    bus.send("A", Bytes {0xb0, 1, 2});
    ASSERT_TRUE(bus.waitUntilDelivered(timeout));
    // The second message is sent after the removal, so the count stays at the one call from
    // before.
    EXPECT_EQ(callback.calls, 1);
}

TEST(VirtualMidiBus, NoCallbackRunsOnceRemoveHasReturned)
{
    VirtualMidiBus bus;
    for (const auto* name : {"A", "B"})
    {
        bus.addInput(name);
        bus.setInputEnabled(name, true);
    }

    struct Counting : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override { ++calls; }
        std::atomic<int> calls {0};
    } callback;
    // Registered for every input at once, so the removal must stop calls from both A and B.
    bus.addInputCallback("", &callback);

    // Queues far more messages than the 50 waited for below, so the removal is meant to fall in
    // the middle of a backlog.
    for (int i = 0; i < 2000; ++i)
        bus.send(i % 2 == 0 ? "A" : "B", Bytes {0xb0, 1, (std::uint8_t)(i & 0x7f)});

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (callback.calls < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    bus.removeInputCallback("", &callback);
    // Read straight after the removal. Draining the rest of the queue must not add a single call
    // to it.
    const int callsAtRemoval = callback.calls;
    ASSERT_TRUE(bus.waitUntilDelivered(timeout));
    EXPECT_EQ(callback.calls, callsAtRemoval);
    // Makes sure the callback was really being called, as a count of zero would pass the check
    // above too.
    EXPECT_GE(callsAtRemoval, 50);
}

TEST(VirtualMidiBus, DeliveryWaitsForTheWireAndTheReplyDelay)
{
    ModuleRig rig;
    // A MIDI byte is ten bits at 31250 baud, which makes 320 microseconds.
    rig.bus.setInputPacing(modulePort, 320us);
    rig.module.setReplyDelay(20ms);
    Collector collector;
    rig.ports.setInputEnabled(rig.moduleIn, true);
    rig.ports.addInputCallback(rig.moduleIn, &collector);

    const auto start = std::chrono::steady_clock::now();
    rig.output->sendMessageNow(toMidi(SysexCodec::requestAllPresets()));
    // Sent right behind the request, so its short reply has to queue after the long dump.
    rig.output->sendMessageNow(toMidi(SysexCodec::probe()));
    ASSERT_TRUE(rig.bus.waitUntilDelivered(timeout));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // Lower bounds only: the 185-byte dump and the 7-byte reply one after the other on the wire.
    EXPECT_EQ(namesOf(collector.get()), "AllPresetsDump,ProbeReply");
    // The delay counts once, since both requests go out together: 192 bytes at 320 microseconds
    // are 61.44 ms, and with the 20 ms delay at least 81.44 ms must pass.
    EXPECT_GE(elapsed, 20ms + (185 + 7) * 320us);
    rig.ports.removeInputCallback(rig.moduleIn, &collector);
}

TEST(JuceMidiPorts, WithoutPortsNothingOpensAndNothingBreaks)
{
    // The checks below need empty port lists, so the test is skipped wherever JUCE finds an input
    // or an output.
    if (!juce::MidiInput::getAvailableDevices().isEmpty() || !juce::MidiOutput::getAvailableDevices().isEmpty())
        GTEST_SKIP() << "this machine has MIDI ports";

    // Declared outside the block, so it is still alive when the ports' destructor takes back the
    // registration left on it.
    Collector collector;
    {
        JuceMidiPorts ports;
        EXPECT_TRUE(ports.getInputs().isEmpty());
        EXPECT_TRUE(ports.getOutputs().isEmpty());
        EXPECT_EQ(ports.openOutput(""), nullptr);
        EXPECT_EQ(ports.openOutput("No Such Port"), nullptr);

        for (const auto* name : {"", "No Such Port"})
        {
            // Enabling a port that does not exist must leave it reported as not enabled, for the
            // empty identifier as well.
            ports.setInputEnabled(name, true);
            EXPECT_FALSE(ports.isInputEnabled(name)) << name;
            ports.addInputCallback(name, &collector);
            ports.removeInputCallback(name, &collector);
        }
        // Left registered: the destructor takes it back.
        ports.addInputCallback("", &collector);
    }
    EXPECT_TRUE(collector.get().empty());
}
