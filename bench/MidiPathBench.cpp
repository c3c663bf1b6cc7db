// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's MIDI path on the virtual ports: how soon a dump is acknowledged, also while the
// message thread is busy; how soon the table shows what arrived; the handshake with the whole
// preset exchange at MIDI 1.0's wire rate, beside the time its bytes take on the wire; and how
// soon clicks are handled during a flood of dumps far above the wire rate; and how soon a port that
// appears is probed, told by the system's announcements or found by the rescan alone.

#include "BenchReport.h"
#include "PanelRig.h"
#include "PresetFixtures.h"

#include <atomic>
#include <deque>
#include <optional>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;
using namespace pentrix::sim;

namespace
{
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;
using Bytes = SysexCodec::Bytes;

// Ten bits a byte at 31250 baud.
constexpr Micros midiByteTime {320};

double microsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

bool isPresetDump(const juce::MidiMessage& message)
{
    return SysexCodec::recognise(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize())) ==
           SysexCodec::Kind::presetDump;
}

bool sameBytes(const juce::MidiMessage& message, const Bytes& bytes)
{
    return message.getRawDataSize() == static_cast<int>(bytes.size()) &&
           std::equal(bytes.begin(), bytes.end(), message.getRawData());
}

/** Runs the message loop until `condition` holds and returns when it first did. The check runs
    after every message the loop handles: it posts itself again each time, so the loop never sleeps
    between two looks. */
std::optional<Clock::time_point> whenFirstTrue(std::function<bool()> condition, Clock::duration timeout)
{
    struct Check
    {
        std::function<bool()> condition;
        Clock::time_point deadline;
        std::optional<Clock::time_point> metAt;
        bool over = false;

        static void post(const std::shared_ptr<Check>& check)
        {
            juce::MessageManager::callAsync(
                [check]
                {
                    if (check->condition())
                        check->metAt = Clock::now();
                    else if (Clock::now() < check->deadline)
                        return post(check);
                    check->over = true;
                });
        }
    };

    auto check = std::make_shared<Check>();
    check->condition = std::move(condition);
    check->deadline = Clock::now() + timeout;
    Check::post(check);

    while (!check->over && Clock::now() < check->deadline + std::chrono::seconds(1))
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    return check->metAt;
}

/** The panel of a rig connected to its module, with the handshake's traffic done and forgotten. */
bool connect(PanelRig& rig)
{
    rig.chooseOutput(PanelRig::moduleOutId);
    const bool settled = rig.settle() && rig.panel->isConnected();
    rig.bus.clearSent(PanelRig::moduleOut);
    return settled;
}

//==============================================================================
struct Acknowledgements
{
    std::vector<double> micros; // arrival of each dump to its PresetAck, in order
    bool allBeforeBusyEnd = false;
};

/** Injects `dumps` PresetDumps, a little faster than one every 300 us, and times each from the bus
    handing it to the panel until the panel's PresetAck reaches the output. With `busy`, the message
    thread spins for a whole second from the moment the first dump is queued. */
std::optional<Acknowledgements> measureAcknowledgements(int dumps, bool busy)
{
    std::vector<Clock::time_point> arrivals, acks;
    arrivals.reserve(static_cast<std::size_t>(dumps));
    acks.reserve(static_cast<std::size_t>(dumps));
    std::atomic<int> ackCount {0};

    PanelRig rig;
    if (!connect(rig))
        return std::nullopt;

    // Both run on the input's thread, one message at a time.
    const auto presetAck = SysexCodec::presetAck();
    rig.bus.setDeliveryObserver(
        [&](const juce::String&, const juce::MidiMessage& message)
        {
            const auto now = Clock::now();
            if (isPresetDump(message))
                arrivals.push_back(now);
        });
    rig.bus.setOutputListener(PanelRig::moduleOut,
                              [&](const juce::MidiMessage& message)
                              {
                                  const auto now = Clock::now();
                                  if (sameBytes(message, presetAck))
                                  {
                                      acks.push_back(now);
                                      ++ackCount;
                                  }
                              });
    rig.bus.setInputPacing(PanelRig::moduleIn, Micros(11));

    std::vector<Bytes> messages;
    const auto presets = randomPresets(3);
    for (int i = 0; i < presets.size(); ++i)
        messages.push_back(PresetDumps::encodePresetDump(presets.getReference(i), i));

    auto busyEnd = Clock::time_point::max();
    juce::MessageManager::callAsync(
        [&]
        {
            const auto start = Clock::now();
            for (int i = 0; i < dumps; ++i)
                rig.bus.send(PanelRig::moduleIn, messages[static_cast<std::size_t>(i) % messages.size()]);

            if (busy)
            {
                while (Clock::now() < start + std::chrono::seconds(1))
                {
                }
                busyEnd = Clock::now();
            }
        });

    const bool allAcknowledged = runLoopUntil([&] { return ackCount.load() >= dumps; }, PanelRig::Millis(20000));
    const bool settled = rig.settle(PanelRig::Millis(30000));
    rig.bus.setDeliveryObserver(nullptr);
    rig.bus.setOutputListener(PanelRig::moduleOut, nullptr);
    if (!allAcknowledged || !settled || arrivals.size() != acks.size())
        return std::nullopt;

    Acknowledgements result;
    for (std::size_t i = 0; i < acks.size(); ++i)
        result.micros.push_back(microsBetween(arrivals[i], acks[i]));
    result.allBeforeBusyEnd = busy && acks.back() <= busyEnd;
    return result;
}

void reportAcknowledgements()
{
    constexpr int dumps = 3000;
    const std::string latencyRow = "MIDI path: PresetDump arrival to PresetAck sent, message thread busy 1 s";
    const std::string orderRow = "MIDI path: PresetAcks sent while the message thread was busy";
    const std::string latencyGoal = "p99 < 100 us";
    const std::string orderGoal = "all, never waiting for the message thread";

    const auto idle = measureAcknowledgements(dumps, false);
    const auto busy = measureAcknowledgements(dumps, true);
    if (!idle || !busy)
    {
        bench::printFailure(latencyRow, "a dump was not acknowledged in time", latencyGoal);
        bench::printFailure(orderRow, "a dump was not acknowledged in time", orderGoal);
        return;
    }

    const auto p99 = bench::quantile(busy->micros, 0.99);
    bench::printRow(latencyRow,
                    bench::format("median %.1f us, p99 %.1f us (%d dumps)", bench::median(busy->micros), p99, dumps),
                    bench::format("idle message thread: median %.1f us, p99 %.1f us", bench::median(idle->micros),
                                  bench::quantile(idle->micros, 0.99)),
                    latencyGoal, p99 < 100.0);
    bench::printRow(
        orderRow,
        bench::format("%s of %d before the busy second ended", busy->allBeforeBusyEnd ? "all" : "not all", dumps),
        bench::format("max %.1f us arrival to ack", bench::quantile(busy->micros, 1.0)), orderGoal,
        busy->allBeforeBusyEnd);
}

//==============================================================================
struct TableTimes
{
    std::vector<double> shownMicros; // arrival of a dump until every cell shows it
    std::vector<double> hopMicros;   // arrival of a message until a message it posts runs
};

/** A PresetDump with other values in every cell of the preset shown, for the preset shown. */
Bytes dumpChangingEveryCell(const Preset& shown, juce::Random& random, Preset& sent)
{
    sent = shown;
    for (auto& button : sent.buttons)
    {
        button.ch = (button.ch - 1 + random.nextInt({1, 16})) % 16 + 1;
        button.cc = (button.cc - 1 + random.nextInt({1, 127})) % 127 + 1;
    }
    return PresetDumps::encodePresetDump(sent, 0);
}

/** Hands every message it hears straight to the message thread, as the panel hands on a dump: the
    floor under the panel's own path. */
class HopToMessageThread : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override
    {
        // Shared, so that a hop still queued when this goes finds its flag.
        juce::MessageManager::callAsync([flag = ran] { *flag = true; });
    }

    std::shared_ptr<std::atomic<bool>> ran = std::make_shared<std::atomic<bool>>(false);
};

/** Times `samples` messages from their arrival on the bus until `shows` holds on the message thread;
    `send` puts the next one on the bus and returns what `shows` then looks for. */
template <typename Send, typename Shows>
std::optional<std::vector<double>> timeUntilShown(VirtualMidiBus& bus, int samples, Send&& send, Shows&& shows)
{
    std::atomic<Clock::rep> arrivedAt {0};
    bus.setDeliveryObserver([&arrivedAt](const juce::String&, const juce::MidiMessage&)
                            { arrivedAt = Clock::now().time_since_epoch().count(); });

    std::vector<double> micros;
    for (int i = 0; i < samples; ++i)
    {
        arrivedAt = 0;
        const auto sent = send();
        const auto shownAt = whenFirstTrue([&] { return shows(sent); }, std::chrono::seconds(2));
        if (!shownAt || arrivedAt == 0)
            break;
        micros.push_back(microsBetween(Clock::time_point(Clock::duration(arrivedAt.load())), *shownAt));
    }
    bus.setDeliveryObserver(nullptr);
    if (micros.size() != static_cast<std::size_t>(samples))
        return std::nullopt;
    return micros;
}

std::optional<TableTimes> measureArrivalToTable(int samples)
{
    PanelRig rig;
    if (!connect(rig) || rig.panel->getSelectedPreset() != 1)
        return std::nullopt;

    juce::Random random(42);
    const auto shown = timeUntilShown(
        rig.bus, samples,
        [&]
        {
            Preset sent;
            rig.bus.send(PanelRig::moduleIn, dumpChangingEveryCell(rig.presetShown(), random, sent));
            return sent;
        },
        [&rig](const Preset& sent) { return (bool)samePreset(rig.presetShown(), sent); });

    HopToMessageThread hop;
    rig.bus.addInputCallback(PanelRig::moduleIn, &hop);
    const auto hops = timeUntilShown(
        rig.bus, samples,
        [&]
        {
            *hop.ran = false;
            rig.bus.send(PanelRig::moduleIn, juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
            return true;
        },
        [&hop](bool) { return hop.ran->load(); });
    rig.bus.removeInputCallback(PanelRig::moduleIn, &hop);

    if (!shown || !hops)
        return std::nullopt;
    return TableTimes {*shown, *hops};
}

void reportArrivalToTable()
{
    constexpr int samples = 300;
    const std::string row = "MIDI path: PresetDump arrival until the table's cells show it, idle";
    const std::string goal = "p99 < 16 ms (one frame)";

    const auto times = measureArrivalToTable(samples);
    if (!times)
        return bench::printFailure(row, "the table did not show a dump in time", goal);

    const auto p99 = bench::quantile(times->shownMicros, 0.99);
    bench::printRow(row,
                    bench::format("median %.2f ms, p99 %.2f ms (%d dumps)", bench::median(times->shownMicros) / 1000.0,
                                  p99 / 1000.0, samples),
                    bench::format("bare hop, MIDI to message thread: median %.1f us, p99 %.1f us",
                                  bench::median(times->hopMicros), bench::quantile(times->hopMicros, 0.99)),
                    goal, p99 < 16000.0);
}

//==============================================================================
/** The wire from the editor to the module at MIDI's rate, with a simulated module at its end: what
    the editor sends reaches the module once its bytes have crossed, one message after the other. The
    module's replies go out on the bus's input, which paces the way back. */
class PacedModule
{
public:
    PacedModule(VirtualMidiBus& busToUse, const juce::Array<Preset>& presets) : bus(busToUse), module(presets)
    {
        worker = std::thread([this] { run(); });
        bus.setOutputListener(PanelRig::moduleOut, [this](const juce::MidiMessage& message) { carry(message); });
    }

    ~PacedModule()
    {
        bus.setOutputListener(PanelRig::moduleOut, nullptr);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }

    std::optional<Clock::time_point> allPresetsAckLandedAt() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return ackLandedAt;
    }

    /** Every message either way so far, in order of leaving, as "<- Name (n)" or "-> Name (n)". */
    juce::StringArray getTraffic() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return traffic;
    }

    std::size_t bytesCarried() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }

private:
    struct InFlight
    {
        Bytes bytes;
        Clock::time_point landsAt;
    };

    void note(const Bytes& message, const char* direction)
    {
        bytes += message.size();
        traffic.add(juce::String(direction) + SysexCodec::nameOf(message.data(), message.size()) + " (" +
                    juce::String(message.size()) + ")");
    }

    // On the editor's sending thread: the message only joins the queue on the wire.
    void carry(const juce::MidiMessage& message)
    {
        const auto now = Clock::now();
        const auto* data = message.getRawData();
        const auto size = static_cast<std::size_t>(message.getRawDataSize());
        {
            const std::lock_guard<std::mutex> lock(mutex);
            wireFreeAt = std::max(now, wireFreeAt) + midiByteTime * static_cast<int>(size);
            inFlight.push_back({Bytes(data, data + size), wireFreeAt});
            note(inFlight.back().bytes, "<- ");
        }
        changed.notify_all();
    }

    void run()
    {
        const auto allPresetsAck = SysexCodec::allPresetsAck();
        std::unique_lock<std::mutex> lock(mutex);

        for (;;)
        {
            changed.wait(lock, [this] { return stopping || !inFlight.empty(); });
            const auto landsAt = stopping ? Clock::now() : inFlight.front().landsAt;
            if (changed.wait_until(lock, landsAt, [this] { return stopping; }))
                return;

            const auto message = std::move(inFlight.front());
            inFlight.pop_front();
            if (message.bytes == allPresetsAck)
                ackLandedAt = landsAt;

            for (const auto& reply : module.handle(message.bytes).replies)
            {
                note(reply.bytes, "-> ");
                bus.send(PanelRig::moduleIn, reply.bytes);
            }
        }
    }

    VirtualMidiBus& bus;
    SimulatedModule module;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<InFlight> inFlight;
    Clock::time_point wireFreeAt;
    std::optional<Clock::time_point> ackLandedAt;
    juce::StringArray traffic;
    std::size_t bytes = 0;
    bool stopping = false;
    std::thread worker;
};

struct Handshake
{
    double millis;
    std::size_t bytesOnWire;
};

/** From choosing the module's output port until the table shows preset 1 of the module's dump and
    the AllPresetsAck has crossed the wire. */
std::optional<Handshake> measureHandshake(int seed)
{
    const auto modulePresets = randomPresets(seed);
    PanelRig rig;
    if (!rig.settle() || samePreset(rig.presetShown(), modulePresets[0]))
        return std::nullopt;

    rig.bus.setInputPacing(PanelRig::moduleIn, midiByteTime);
    PacedModule module(rig.bus, modulePresets);

    const auto start = Clock::now();
    rig.chooseOutput(PanelRig::moduleOutId);
    const auto shownAt =
        whenFirstTrue([&] { return (bool)samePreset(rig.presetShown(), modulePresets[0]); }, std::chrono::seconds(5));
    const auto ackAt =
        whenFirstTrue([&] { return module.allPresetsAckLandedAt().has_value(); }, std::chrono::seconds(5));
    if (!shownAt || !ackAt)
        return std::nullopt;

    if (seed == 1)
        std::fprintf(stderr, "handshake traffic: %s\n", module.getTraffic().joinIntoString(", ").toRawUTF8());
    const auto end = std::max(*shownAt, *module.allPresetsAckLandedAt());
    return Handshake {microsBetween(start, end) / 1000.0, module.bytesCarried()};
}

void reportHandshake()
{
    constexpr int runs = 9;
    const std::string row = "handshake and all presets at the MIDI 1.0 wire rate, both ways paced";

    std::vector<double> millis;
    std::size_t bytes = 0;
    for (int seed = 1; seed <= runs; ++seed)
    {
        const auto run = measureHandshake(seed);
        if (!run || (bytes != 0 && run->bytesOnWire != bytes))
            return bench::printFailure(row, "the handshake did not complete as expected", "<= 1.05 x wire time");
        bytes = run->bytesOnWire;
        millis.push_back(run->millis);
    }

    const double wireMillis = static_cast<double>(bytes) * static_cast<double>(midiByteTime.count()) / 1000.0;
    const double took = bench::median(millis);
    bench::printRow(row, bench::format("%.1f ms (median of %d)", took, runs),
                    bench::format("wire time %.1f ms (%d bytes x 320 us)", wireMillis, static_cast<int>(bytes)),
                    bench::format("<= 1.05 x wire (%.1f ms)", 1.05 * wireMillis), took <= 1.05 * wireMillis);
}

//==============================================================================
struct FloodRun
{
    std::vector<double> clickMillis;
    bool showsTheLastState = false;
    std::size_t dumps = 0;
    double timesWireRate = 0.0;
};

Bytes randomDump(juce::Random& random)
{
    const auto presets = randomPresets(random.nextInt());
    switch (random.nextInt(4))
    {
        case 0:
            return PresetDumps::encodeAllPresetsDump(presets);
        case 1:
            return PresetDumps::encodeConfigDump(presets);
        default:
            return PresetDumps::encodePresetDump(presets[0], random.nextInt(9));
    }
}

/** For `seconds`, the module pours random dumps of all three kinds at `perByte`, or as fast as the
    bus delivers them with 0 (none: no dumps at all), while every 50 ms a click on a preset button
    is posted to the message thread and timed until the panel shows that preset. Afterwards the
    table must show what the last dumps left. */
std::optional<FloodRun> measureFlood(std::chrono::seconds seconds, std::optional<Micros> perByte)
{
    PanelRig rig;
    if (!connect(rig))
        return std::nullopt;

    const auto before = rig.presetsStored();
    const auto end = Clock::now() + seconds;
    std::vector<Bytes> sent;
    std::size_t bytes = 0;
    Clock::duration feeding {};
    std::thread feeder;
    if (perByte)
    {
        rig.bus.setInputPacing(PanelRig::moduleIn, *perByte);
        feeder = std::thread(
            [&]
            {
                juce::Random random(5);
                const auto start = Clock::now();
                // In batches, so that the bus never holds more than a few milliseconds' worth.
                while (Clock::now() < end)
                {
                    for (int i = 0; i < 50; ++i)
                    {
                        sent.push_back(randomDump(random));
                        bytes += sent.back().size();
                        rig.bus.send(PanelRig::moduleIn, sent.back());
                    }
                    rig.bus.waitUntilDelivered(std::chrono::seconds(30));
                }
                feeding = Clock::now() - start;
            });
    }

    FloodRun run;
    bool allClicksShown = true;
    while (allClicksShown && Clock::now() < end)
    {
        const int number = 1 + (rig.panel->getSelectedPreset() % 9);
        auto& button = rig.presetButton(number);
        const auto clickedAt = Clock::now();
        juce::MessageManager::callAsync([&button] { button.triggerClick(); });
        const auto shownAt =
            whenFirstTrue([&] { return rig.panel->getSelectedPreset() == number; }, std::chrono::seconds(5));
        allClicksShown = shownAt.has_value();
        if (shownAt)
        {
            run.clickMillis.push_back(microsBetween(clickedAt, *shownAt) / 1000.0);
            runLoopUntil([&] { return Clock::now() >= *shownAt + std::chrono::milliseconds(50); });
        }
    }

    if (feeder.joinable())
        feeder.join();
    if (!allClicksShown || !rig.bus.waitUntilDelivered(std::chrono::seconds(60)) ||
        !rig.settle(PanelRig::Millis(30000)))
        return std::nullopt;

    const auto expected = fixtures::afterDumps(before, sent);
    const int shown = rig.panel->getSelectedPreset();
    run.showsTheLastState =
        samePresets(rig.presetsStored(), expected) && samePreset(rig.presetShown(), expected[shown - 1]);
    run.dumps = sent.size();
    if (bytes > 0)
        run.timesWireRate = static_cast<double>(midiByteTime.count()) * static_cast<double>(bytes) /
                            std::chrono::duration<double, std::micro>(feeding).count();
    return run;
}

void reportFlood()
{
    constexpr auto seconds = std::chrono::seconds(5);
    const std::string goal = "every click < 100 ms; the table shows the last dumps' state";
    const auto idle = measureFlood(seconds, std::nullopt);

    // 3 us a byte is about 107 times MIDI 1.0's 320 us; 0 is as fast as the bus delivers.
    for (const auto perByte : {Micros(3), Micros(0)})
    {
        const auto row = std::string("MIDI flood: click on a preset button until the panel shows it, dumps ") +
                         (perByte.count() > 0 ? "at 107 x wire rate" : "as fast as the bus delivers") + " for 5 s";
        const auto flood = measureFlood(seconds, perByte);
        if (!idle || !flood)
        {
            bench::printFailure(row, "a click or the flood was not handled in time", goal);
            continue;
        }

        const double worst = bench::quantile(flood->clickMillis, 1.0);
        bench::printRow(row,
                        bench::format("median %.2f ms, max %.2f ms (%d clicks, %d dumps at %.0f x wire rate); "
                                      "last state shown: %s",
                                      bench::median(flood->clickMillis), worst,
                                      static_cast<int>(flood->clickMillis.size()), static_cast<int>(flood->dumps),
                                      flood->timesWireRate, flood->showsTheLastState ? "yes" : "no"),
                        bench::format("no flood: median %.2f ms, max %.2f ms", bench::median(idle->clickMillis),
                                      bench::quantile(idle->clickMillis, 1.0)),
                        goal, worst < 100.0 && flood->showsTheLastState);
    }
}

//==============================================================================
/** Restarts the module `runs` times, each once its loss has been seen and JUCE's input thread would
    have wound down, and times each from its ports' appearance until the Probe reaches its output. */
std::optional<std::vector<double>> measurePortAppearance(bool announcing, int runs)
{
    using Direction = ModuleConnection::Direction;
    struct Unheard : public ModuleConnection::Listener
    {
    };

    VirtualMidiBus bus;
    bus.setAnnouncing(announcing);
    bus.addInput(PanelRig::moduleIn);
    bus.addInput(PanelRig::otherIn);
    bus.addOutput(PanelRig::moduleOut);
    VirtualModule module(bus, PanelRig::moduleOut, PanelRig::moduleIn);
    VirtualMidiPorts ports(bus);
    Unheard listener;
    ModuleConnection connection(ports, listener);
    connection.chooseFirstEnabledInput();
    connection.choose(Direction::output, 0);
    if (!whenFirstTrue([&] { return connection.isActive(); }, std::chrono::seconds(3)))
        return std::nullopt;

    std::vector<double> millis;
    juce::Random random(17);
    for (int run = 0; run < runs; ++run)
    {
        module.unplug();
        if (!whenFirstTrue(
                [&] { return connection.choice(Direction::output).state == ModuleConnection::PortState::disconnected; },
                std::chrono::seconds(3)))
            return std::nullopt;
        // At a random moment of the rescan's period.
        juce::MessageManager::getInstance()->runDispatchLoopUntil((int)ModuleConnection::inputWindDownMillis +
                                                                  random.nextInt(ModuleConnection::rescanMillis));

        const auto appeared = Clock::now();
        module.plugIn();
        const auto probed =
            whenFirstTrue([&] { return !bus.getSent(PanelRig::moduleOut).empty(); }, std::chrono::seconds(3));
        if (!probed || !whenFirstTrue([&] { return connection.isActive(); }, std::chrono::seconds(3)))
            return std::nullopt;
        millis.push_back(microsBetween(appeared, *probed) / 1000.0);
    }
    return millis;
}

void reportPortAppearance()
{
    constexpr int runs = 20;
    const std::string row = "a restarted module's ports appear until the Probe reaches it";
    const std::string goal = "announced: every one < 50 ms";
    const auto announced = measurePortAppearance(true, runs);
    const auto rescanned = measurePortAppearance(false, runs);
    if (!announced || !rescanned)
        return bench::printFailure(row, "the module was not taken back in time", goal);

    const auto maxOf = [](const std::vector<double>& samples) { return bench::quantile(samples, 1.0); };
    bench::printRow(row,
                    bench::format("announced: median %.2f ms, max %.2f ms (%d restarts)", bench::median(*announced),
                                  maxOf(*announced), runs),
                    bench::format("rescan alone: median %.0f ms, max %.0f ms (every %d ms)", bench::median(*rescanned),
                                  maxOf(*rescanned), ModuleConnection::rescanMillis),
                    goal, maxOf(*announced) < 50.0);
}

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    // Windows are made as the application makes them: JUCE sets up X only for an application.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;

    // "ports" measures only the ports' appearance.
    if (argc < 2 || std::string(argv[1]) != "ports")
    {
        reportAcknowledgements();
        reportArrivalToTable();
        reportHandshake();
        reportFlood();
    }
    reportPortAppearance();
    return 0;
}
