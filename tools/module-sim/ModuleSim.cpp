// SPDX-License-Identifier: GPL-3.0-or-later
// A Pentrix module in software, on a pair of real MIDI ports, so that the editor can be tried
// and tested without the hardware.

#include "PresetDocument.h"
#include "PresetFile.h"
#include "SimulatedModule.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::sim;

namespace
{
// The usage text spells this name out a second time, so a change here needs the same change there.
const char* const defaultPortName = "Pentrix Module (simulated)";
// What the MIDI system lists as the program that owns the ports.
const char* const clientName = "pentrix-module-sim";

// Goes to stdout for --help and to stderr after a bad option. The ranges and defaults in it are
// plain text: the limits passed to millisecondsAfter() and the defaults in Options have to be kept
// in step with it by hand.
const char* const usage =
    "Usage: pentrix-module-sim [--name NAME] [--dump all|config] [--presets FILE] [--silent]\n"
    "                          [--announce MS] [--restart-after MS [--restart-gap MS]]\n"
    "                          [--raw DEVICE [--din] [--traffic DEVICE]] [--help]\n"
    "\n"
    "Creates a MIDI input and an output port, both named \"Pentrix Module (simulated)\", and answers\n"
    "the editor as a Pentrix module would. Prints one line per message: time, direction\n"
    "(<- received, -> sent), message name and bytes. Stops on Ctrl+C.\n"
    "\n"
    "  --name NAME        name the two ports NAME; two simulators may share a name\n"
    "  --dump all|config  how to answer \"request all presets\": one AllPresetsDump (default)\n"
    "                     or one ConfigDump\n"
    "  --presets FILE     start with the presets of a preset file instead of the defaults\n"
    "  --silent           never answer the handshake (the editor stays INACTIVE)\n"
    "  --announce MS      send a ProbeReply every MS milliseconds (1 to 10000), unasked and\n"
    "                     not printed, and answer nothing else: a stream of replies to try\n"
    "                     the editor under\n"
    "  --restart-after MS close the MIDI client MS milliseconds (1 to 600000) after the ports\n"
    "                     are ready and open it again, once, as a restarted program would\n"
    "  --restart-gap MS   how long the client stays closed on restart (0 to 10000, default 30)\n"
    "  --raw DEVICE       be a module behind the kernel's rawmidi bridge instead: read and write\n"
    "                     the raw MIDI device DEVICE (for example /dev/snd/midiC0D0 of snd-virmidi),\n"
    "                     whose sequencer port is the kernel's; SysEx then reaches the sequencer in\n"
    "                     pieces of up to 256 bytes. --name, --announce and --restart-* do not apply\n"
    "  --din              with --raw: send at 3,125 bytes a second, as a 5-pin DIN cable carries\n"
    "  --traffic DEVICE   with --raw: send MIDI clock (F8) every 10 ms on another raw MIDI device,\n"
    "                     and a note on in the middle of each SysEx longer than 256 bytes that it\n"
    "                     sends, between its first two pieces, and the note off after it\n"
    "  --help             show this text\n"
    "\n"
    "SIGUSR1 restarts the MIDI client as --restart-after does, at any time.\n";

// The values of a run without arguments. An empty string, or a presetFile equal to a default
// juce::File, means that the option was not given.
struct Options
{
    juce::String portName = defaultPortName;
    SimulatedModule::DumpForm dumpForm = SimulatedModule::DumpForm::allPresetsDump;
    juce::File presetFile;
    bool silent = false;
    // 0 means off for this and for restartAfterMillis; parse() accepts values from 1 up, so 0
    // cannot come from the command line.
    int announceMillis = 0;
    int restartAfterMillis = 0;
    // Unlike the two above, 0 is a real value here: the client is opened again straight after it
    // was closed.
    int restartGapMillis = 30;
    juce::String rawDevice;
    bool din = false;
    juce::String trafficDevice;
};

/** The value after an option when it is a whole number of milliseconds in [lowest, highest]. */
std::optional<int> millisecondsAfter(int i, int argc, char** argv, int lowest, int highest)
{
    if (i + 1 >= argc)
        return std::nullopt;
    const juce::String value(argv[i + 1]);
    // Digits only, so signs, spaces and fractions are refused. At most six of them, so that the
    // number fits an int before it is converted; 600000, the highest limit in use, just fits,
    // while 0000030 is refused for its length.
    if (value.isEmpty() || !value.containsOnly("0123456789") || value.length() > 6)
        return std::nullopt;
    const int millis = value.getIntValue();
    if (millis < lowest || millis > highest)
        return std::nullopt;
    return millis;
}

/** Reads argv into options; returns an exit code when the program should stop at once. */
std::optional<int> parse(int argc, char** argv, Options& options)
{
    // Starts after the program's name. A branch that takes a value moves i on to it, and the loop
    // then steps past it. When an option is repeated, the last one counts.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument(argv[i]);
        const bool hasValue = i + 1 < argc;

        if (argument == "--help" || argument == "-h")
        {
            // Arguments are handled in order, so --help ends the run with 0 even if a bad option
            // follows it, but a bad option before it ends the run with 2.
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--silent")
        {
            options.silent = true;
        }
        else if (argument == "--name" && hasValue && juce::String(argv[i + 1]).trim().isNotEmpty())
        {
            options.portName = juce::String(argv[++i]).trim();
        }
        else if (const auto announce =
                     argument == "--announce" ? millisecondsAfter(i, argc, argv, 1, 10000) : std::nullopt)
        {
            // The branch is entered when the name matches and the value is in range. "--announce
            // 0" gives no value, matches no later branch either, and so ends in the error branch.
            options.announceMillis = *announce;
            ++i;
        }
        else if (const auto after =
                     argument == "--restart-after" ? millisecondsAfter(i, argc, argv, 1, 600000) : std::nullopt)
        {
            options.restartAfterMillis = *after;
            ++i;
        }
        else if (const auto gap =
                     argument == "--restart-gap" ? millisecondsAfter(i, argc, argv, 0, 10000) : std::nullopt)
        {
            // The condition tests whether a value is present, not whether it is non-zero, so
            // "--restart-gap 0" gets here and sets 0.
            options.restartGapMillis = *gap;
            ++i;
        }
        else if (argument == "--dump" && hasValue && juce::String(argv[i + 1]) == "all")
        {
            options.dumpForm = SimulatedModule::DumpForm::allPresetsDump;
            ++i;
        }
        else if (argument == "--dump" && hasValue && juce::String(argv[i + 1]) == "config")
        {
            options.dumpForm = SimulatedModule::DumpForm::configDump;
            ++i;
        }
        else if (argument == "--raw" && hasValue)
        {
            options.rawDevice = argv[++i];
        }
        else if (argument == "--din")
        {
            options.din = true;
        }
        else if (argument == "--traffic" && hasValue)
        {
            options.trafficDevice = argv[++i];
        }
        else if (argument == "--presets" && hasValue)
        {
            // A relative path is taken from the working directory; an absolute path is used as it
            // is.
            options.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        }
        else
        {
            // No branch has moved i by now, so argv[i] is the option itself, even when it was its
            // value that was refused.
            std::fprintf(stderr, "pentrix-module-sim: unknown or incomplete option \"%s\"\n\n%s", argv[i], usage);
            return 2;
        }
    }

    // Checked after the loop, so that the options may come in any order: "--din --raw DEVICE" is
    // as good as the reverse. An empty --raw value counts as none. --name and --restart-gap are
    // not checked: with --raw they are accepted and have no effect.
    const bool rawOnly = options.din || options.trafficDevice.isNotEmpty();
    const bool sequencerOnly = options.announceMillis > 0 || options.restartAfterMillis > 0;
    if ((rawOnly && options.rawDevice.isEmpty()) || (sequencerOnly && options.rawDevice.isNotEmpty()))
    {
        std::fprintf(stderr,
                     "pentrix-module-sim: --din and --traffic need --raw; --announce and --restart-after "
                     "do not go with it\n\n%s",
                     usage);
        return 2;
    }
    // No value means carry on. The 0 returned for --help is a value too, so the caller has to test
    // for presence and not for a non-zero code.
    return std::nullopt;
}

// Local time with milliseconds padded to three digits, so that the columns line up: 7 ms is
// printed as ".007".
juce::String timestamp()
{
    const auto now = juce::Time::getCurrentTime();
    return now.formatted("%H:%M:%S.") + juce::String(now.getMilliseconds()).paddedLeft('0', 3);
}

/** Owns the module and its two ports; MIDI arrives on JUCE's input thread and is answered there. */
class ModuleOnPorts : public juce::MidiInputCallback
{
public:
    // Keeps a reference, so the simulated module has to outlive this object.
    explicit ModuleOnPorts(SimulatedModule& simulated) : simulatedModule(simulated) {}

    // The announcer goes first because it uses the mutex and the output, and because destroying a
    // thread that is still joinable would terminate the program.
    ~ModuleOnPorts() override
    {
        stopAnnouncing();
        close();
    }

    // Can be called again after close(), which is how main restarts the client. The output is made
    // before the input starts, because answer() uses it without a null check and a message may
    // arrive as soon as the input runs. If the input cannot be made, the output stays until
    // close() or the destructor deletes it.
    bool open(const juce::String& portName)
    {
        auto newOutput = juce::MidiOutput::createNewDevice(portName);
        if (newOutput == nullptr)
            return false;
        {
            // The announcer keeps running through a restart and may look at the output at this
            // very moment.
            const std::lock_guard<std::mutex> lock(mutex);
            output = std::move(newOutput);
        }

        input = juce::MidiInput::createNewDevice(portName, this);
        if (input == nullptr)
            return false;

        // Callbacks begin here, on another thread.
        input->start();
        return true;
    }

    /** Deletes both ports; JUCE closes its MIDI client with the last of them. */
    void close()
    {
        // Input first, so that no callback runs while the output goes away. Not under our mutex:
        // deleting the input waits for a callback that may be waiting for it.
        if (input != nullptr)
            input->stop();
        input.reset();

        // From here on no callback can need the output, but the announcer still can. It finds a
        // null pointer under the same mutex and skips its turns until open() has set a new output.
        const std::lock_guard<std::mutex> lock(mutex);
        output.reset();
    }

    /** "output 129-0, input 129-1": the identifiers the MIDI system gives the ports. */
    juce::String identifiers()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return "output " + (output != nullptr ? output->getIdentifier() : "none") + ", input " +
               (input != nullptr ? input->getIdentifier() : "none");
    }

    // To be called once at most: assigning to a thread that is still running would terminate the
    // program. It need not be called again after a restart, since the thread picks up the new
    // output by itself.
    void announceEvery(int millis)
    {
        announcer = std::thread(
            [this, millis]
            {
                const auto reply = SysexCodec::probeReply();
                std::unique_lock<std::mutex> lock(mutex);
                // The wait gives up the mutex, so messages can be answered between two
                // announcements. It returns false when the time has passed, which sends a reply,
                // and true when stop is set, which ends the thread. The first reply therefore goes
                // out after `millis`, not at once, and an early wake-up without stop just waits
                // on.
                while (!stopping.wait_for(lock, std::chrono::milliseconds(millis), [this] { return stop; }))
                    if (output != nullptr)
                        output->sendMessageNow(juce::MidiMessage(reply.data(), (int)reply.size()));
            });
    }

    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // Nothing may leave JUCE's MIDI thread by an exception; a message we fail on is dropped.
        try
        {
            answer(message);
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "pentrix-module-sim: message dropped: %s\n", error.what());
        }
        catch (...)
        {
            std::fputs("pentrix-module-sim: message dropped\n", stderr);
        }
    }

private:
    // Holds the mutex from the handling to the last printed line, so the module, its log and the
    // output are not used by two threads at once and close() cannot take the output away halfway.
    void answer(const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const SysexCodec::Bytes bytes(data, data + message.getRawDataSize());

        const std::lock_guard<std::mutex> lock(mutex);
        // Only this message's entries are kept, or the log would grow for as long as we run.
        simulatedModule.clearLog();
        // The replies may be none, as when the module is set to be silent; what the log holds is
        // printed all the same.
        const auto outcome = simulatedModule.handle(bytes);

        for (const auto& reply : outcome.replies)
            output->sendMessageNow(juce::MidiMessage(reply.bytes.data(), (int)reply.bytes.size()));

        // Printed after sending, so that the editor is not kept waiting by the console.
        const auto time = timestamp();
        for (const auto& entry : simulatedModule.getLog())
            std::printf("%s %s\n", time.toRawUTF8(), entry.toText().toRawUTF8());
        // Output to a pipe or a file is buffered in blocks; without the flush, a test reading it
        // would see the lines much later.
        std::fflush(stdout);
    }

    void stopAnnouncing()
    {
        {
            // The flag is set under the mutex so that the announcer cannot miss it between testing
            // it and going to sleep. The lock is released before the join below: the announcer
            // needs the mutex to wake up, and joining while holding it would deadlock.
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        stopping.notify_all();
        // Not joinable when announceEvery() was never called.
        if (announcer.joinable())
            announcer.join();
    }

    SimulatedModule& simulatedModule;
    // Guards output, stop and the use of the module by answer(). The input is created and deleted
    // by the thread that calls open() and close(), and close() must not hold this mutex while it
    // deletes it.
    std::mutex mutex;
    std::condition_variable stopping;
    bool stop = false;
    std::thread announcer;
    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;
};

/** The module behind the kernel's rawmidi bridge, as a USB or DIN module is: it reads and writes
    a raw MIDI device whose sequencer port is the kernel's, which hands SysEx on in pieces. */
class ModuleOnRawDevice
{
public:
    ModuleOnRawDevice(SimulatedModule& simulated, bool dinSpeed) : simulatedModule(simulated), din(dinSpeed) {}

    // Also cleans up after an open() that failed halfway: descriptors that were never opened are
    // still -1 and threads that were never started are not joinable.
    ~ModuleOnRawDevice()
    {
        // The reader sees this within its 100 ms poll timeout, or after the reply it is busy with,
        // and the clock at its next tick. Both are joined before the descriptors are closed, or
        // they could go on using a number that no longer belongs to them.
        stop = true;
        for (auto* thread : {&reader, &clock})
            if (thread->joinable())
                thread->join();
        for (const int fd : {device, traffic})
            if (fd >= 0)
                ::close(fd);
    }

    bool open(const juce::String& path, const juce::String& trafficPath)
    {
        // On failure the caller reads errno for its message, so nothing that may change errno
        // should come between a failed ::open and the return. What was opened before is left to
        // the destructor.
        device = ::open(path.toRawUTF8(), O_RDWR | O_CLOEXEC);
        if (device < 0)
            return false;
        if (trafficPath.isNotEmpty())
        {
            traffic = ::open(trafficPath.toRawUTF8(), O_WRONLY | O_CLOEXEC);
            if (traffic < 0)
                return false;
            // Both descriptors are set before the thread that uses them starts and stay unchanged
            // until the threads are joined, so they are read without a lock.
            clock = std::thread([this] { sendClock(); });
        }
        // Started last, because a message that arrives at once is answered with a look at
        // `traffic`.
        reader = std::thread([this] { read(); });
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    // A byte on a 31,250 baud cable: ten bits.
    static constexpr std::chrono::microseconds dinByte {320};
    // The bridge's pieces, as snd-virmidi's event encoder makes them.
    static constexpr std::size_t pieceBytes = 256;

    // Body of the reader thread. It puts SysEx messages together from the byte stream and answers
    // them itself, so no further input is read while a reply is being sent.
    void read()
    {
        // Kept outside the loop, because a message may be spread over several reads. The size of
        // the buffer limits one read, not one message.
        SysexCodec::Bytes message;
        bool inSysex = false;
        std::uint8_t buffer[256];
        while (!stop)
        {
            pollfd descriptor {device, POLLIN, 0};
            // The timeout is there so that stop is noticed even when nothing arrives.
            if (poll(&descriptor, 1, 100) <= 0)
                continue;
            const auto count = ::read(device, buffer, sizeof(buffer));
            if (count <= 0)
                continue;
            // For example, F0 01 F8 02 F7 reaches answer() as F0 01 02 F7, in one read or in five.
            for (ssize_t i = 0; i < count; ++i)
            {
                const auto byte = buffer[i];
                // System real-time bytes (F8 to FF) may stand in the middle of a SysEx without
                // ending it.
                if (byte >= 0xf8)
                    continue;
                // A new start drops a message that was never finished. Further down, any other
                // status byte between 80 and F6 does the same, and data bytes or an F7 outside a
                // SysEx are ignored.
                if (byte == 0xf0)
                {
                    message = {byte};
                    inSysex = true;
                }
                else if (inSysex && byte == 0xf7)
                {
                    // The end byte is kept, so the module gets the whole message from F0 to F7.
                    message.push_back(byte);
                    inSysex = false;
                    answer(message);
                }
                else if (inSysex && byte < 0x80)
                    message.push_back(byte);
                else
                    inSysex = false;
            }
        }
    }

    // Needs no lock: once open() has started the reader, it is the one thread here that uses the
    // module. Sending comes before printing, as on the ports.
    void answer(const SysexCodec::Bytes& bytes)
    {
        simulatedModule.clearLog();
        const auto outcome = simulatedModule.handle(bytes);
        for (const auto& reply : outcome.replies)
            send(reply.bytes);

        const auto time = timestamp();
        for (const auto& entry : simulatedModule.getLog())
            std::printf("%s %s\n", time.toRawUTF8(), entry.toText().toRawUTF8());
        std::fflush(stdout);
    }

    /** At cable speed with --din: each byte written when its last bit would have arrived. */
    void send(const SysexCodec::Bytes& bytes)
    {
        // Needs --traffic and more than one piece: a message of exactly 256 bytes has no gap for a
        // note to fall into.
        const bool noteBetweenPieces = traffic >= 0 && bytes.size() > pieceBytes;
        if (!din)
        {
            // With traffic, 300 bytes go out as 256, then the note on 5 ms later, the other 44
            // after 5 ms more, and the note off at the end. Without it, the whole message is
            // handed over at once.
            write(device, bytes.data(), noteBetweenPieces ? pieceBytes : bytes.size());
            if (noteBetweenPieces)
            {
                // A few milliseconds, as pieces from a cable come; the note lands between them.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sendTraffic({0x90, 0x3c, 0x64});
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                write(device, bytes.data() + pieceBytes, bytes.size() - pieceBytes);
                sendTraffic({0x80, 0x3c, 0x40});
            }
            return;
        }

        // A reply that follows another starts where that one ended on the cable, not before. After
        // a pause wireFree lies in the past and the current time counts.
        auto due = std::max(Clock::now(), wireFree);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            // The due time moves on by a fixed step instead of being taken from the clock again,
            // so a late wake-up is caught up by the next bytes and does not add up. 100 bytes take
            // 32 ms.
            due += dinByte;
            std::this_thread::sleep_until(due);
            write(device, &bytes[i], 1);
            // True once, after the 256th byte, about 82 ms into the message.
            if (noteBetweenPieces && i + 1 == pieceBytes)
                sendTraffic({0x90, 0x3c, 0x64});
        }
        wireFree = due;
        if (noteBetweenPieces)
            sendTraffic({0x80, 0x3c, 0x40});
    }

    void sendClock()
    {
        // Ticks are counted from the start of the thread, so the time spent on sending does not
        // make the clock drift.
        for (auto due = Clock::now(); !stop;)
        {
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
            sendTraffic({0xf8});
        }
    }

    void sendTraffic(const SysexCodec::Bytes& bytes)
    {
        // The clock thread and the reader both write to this device. The lock keeps the bytes of
        // one call together even when the system takes them in parts. The main device has the
        // reader as its one writer and needs no lock.
        const std::lock_guard<std::mutex> lock(trafficMutex);
        write(traffic, bytes.data(), bytes.size());
    }

    // Loops because the system may take fewer bytes than offered: if it takes 100 of 256, the next
    // turn offers the remaining 156. After an error the rest is dropped and reported on stderr;
    // the caller is not told.
    static void write(int fd, const std::uint8_t* data, std::size_t size)
    {
        while (size > 0)
        {
            // The :: is needed to reach the system call, since the plain name is this function.
            // The same goes for ::read and ::open in this class.
            const auto written = ::write(fd, data, size);
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                std::fprintf(stderr, "pentrix-module-sim: cannot write to the raw MIDI device: %s\n",
                             std::generic_category().message(errno).c_str());
                return;
            }
            data += written;
            size -= (std::size_t)written;
        }
    }

    SimulatedModule& simulatedModule;
    const bool din;
    int device = -1;
    int traffic = -1;
    // Atomic because the destructor sets it while the reader and the clock thread test it without
    // a lock.
    std::atomic<bool> stop {false};
    std::mutex trafficMutex;
    // When the last byte sent with --din has left the cable. Used by the reader thread alone; it
    // starts at the clock's epoch, so it does not hold up the first reply.
    Clock::time_point wireFree;
    std::thread reader, clock;
};

// The base class leaves these functions pure virtual, so they have to be defined for an object to
// exist. The name is the one that matters here; the others do nothing or give a plain value.
class SimulatorIdentity : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return clientName; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}
};

// The signals must be blocked before this is called, or they would act on the process in their
// usual way. One that came earlier is still pending and is returned at once.
int waitForSignal(const sigset_t& signals)
{
    int signal = 0;
    sigwait(&signals, &signal);
    return signal;
}

/** One of the signals, or 0 when none came within `millis`. */
int waitForSignal(const sigset_t& signals, int millis)
{
    // Split into whole seconds and nanoseconds: 2500 ms gives 2 s and 500,000,000 ns.
    timespec timeout {millis / 1000, (millis % 1000) * 1000000L};
    for (;;)
    {
        const int signal = sigtimedwait(&signals, nullptr, &timeout);
        if (signal > 0)
            return signal;
        // EAGAIN is how sigtimedwait reports that the time is up. Any other error, such as EINTR,
        // waits again with the full time.
        if (errno == EAGAIN)
            return 0;
    }
}

void say(const juce::String& text)
{
    std::printf("%s pentrix-module-sim: %s\n", timestamp().toRawUTF8(), text.toRawUTF8());
    std::fflush(stdout);
}
} // namespace

// Exit codes: 0 after --help or a stop by signal, 1 when the ports or raw devices cannot be
// opened, 2 for bad options or a preset file that cannot be used.
int main(int argc, char** argv)
{
    Options options;
    if (const auto exitCode = parse(argc, argv, options))
        return *exitCode;

    auto presets = SimulatedModule::defaultPresets();
    if (options.presetFile != juce::File())
    {
        std::unique_ptr<juce::XmlElement> document;
        const auto error = PresetFile::read(options.presetFile, document).getErrorMessage();
        // Whether there is a document decides, not whether the error text is empty.
        if (document == nullptr)
        {
            std::fprintf(stderr, "pentrix-module-sim: cannot use %s: %s\n",
                         options.presetFile.getFullPathName().toRawUTF8(), error.toRawUTF8());
            return 2;
        }
        presets = PresetDocument::readPresets(*document);
    }

    // Declared before the objects that serve it, so it is destroyed after them: their threads hold
    // a reference to it until they are joined.
    SimulatedModule simulated(presets);
    simulated.setDumpForm(options.dumpForm);
    if (options.silent)
        simulated.setSilence(SimulatedModule::Silence::noProbeReply);
    // Each ProbeReply makes the editor ask for all presets; answering would bury it in dumps.
    if (options.announceMillis > 0)
        simulated.setSilence(SimulatedModule::Silence::noReplies);

    // Blocked before JUCE starts its MIDI thread, so that only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // Threads started later inherit this mask, which is why it has to be set before any port or
    // device is opened. Without it SIGUSR1 would end the program instead of restarting the client.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // JUCE names its MIDI client after the application object, and "JUCE" without one. This one
    // only names the client: it is never run.
    juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
    // Lives until main returns, so that it is also there when a restart opens the client again.
    SimulatorIdentity identity;

    if (options.rawDevice.isNotEmpty())
    {
        ModuleOnRawDevice raw(simulated, options.din);
        if (!raw.open(options.rawDevice, options.trafficDevice))
        {
            std::fprintf(stderr, "pentrix-module-sim: cannot open the raw MIDI device %s: %s\n",
                         options.rawDevice.toRawUTF8(), std::generic_category().message(errno).c_str());
            return 1;
        }
        std::printf("pentrix-module-sim: raw device %s ready (%s, %s%s); Ctrl+C stops\n", options.rawDevice.toRawUTF8(),
                    options.dumpForm == SimulatedModule::DumpForm::configDump ? "answers with ConfigDump"
                                                                              : "answers with AllPresetsDump",
                    options.din ? "3,125 bytes a second" : "full speed",
                    options.trafficDevice.isNotEmpty() ? (", clock and notes on " + options.trafficDevice).toRawUTF8()
                                                       : "");
        std::fflush(stdout);
        int signal = 0;
        // SIGUSR1 is blocked and taken here as well, but has no effect: a raw device has no MIDI
        // client of ours to restart.
        while (signal != SIGINT && signal != SIGTERM)
            signal = waitForSignal(signals);
        std::printf("pentrix-module-sim: stopped by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        std::fflush(stdout);
        return 0;
    }

    ModuleOnPorts ports(simulated);
    if (!ports.open(options.portName))
    {
        std::fputs("pentrix-module-sim: cannot create MIDI ports: no MIDI service (ALSA sequencer) available\n",
                   stderr);
        return 1;
    }

    // Outside the restart loop because it may be called just once.
    if (options.announceMillis > 0)
        ports.announceEvery(options.announceMillis);

    std::printf("pentrix-module-sim: ports \"%s\" ready (%s, %s); Ctrl+C stops\n", options.portName.toRawUTF8(),
                options.dumpForm == SimulatedModule::DumpForm::configDump ? "answers with ConfigDump"
                                                                          : "answers with AllPresetsDump",
                options.announceMillis > 0 ? "announces itself, answers nothing"
                : options.silent           ? "silent handshake"
                                           : "answers the handshake");
    std::fflush(stdout);
    say("ports " + ports.identifiers());

    // SIGUSR1, or the time given with --restart-after (once), restarts the MIDI client.
    int signal = 0;
    // `timed` can be true on the first turn only. A SIGUSR1 that comes before the time is up uses
    // that turn: with --restart-after 5000 and a signal after 2 s, the client restarts at 2 s and
    // not again at 5 s.
    for (bool timed = options.restartAfterMillis > 0;; timed = false)
    {
        // A timeout gives 0, which is neither of the two stop signals and so leads to the restart
        // below, just as SIGUSR1 does.
        signal = timed ? waitForSignal(signals, options.restartAfterMillis) : waitForSignal(signals);
        if (signal == SIGINT || signal == SIGTERM)
            break;

        ports.close();
        say("restarting: MIDI client closed, open again in " + juce::String(options.restartGapMillis) + " ms");
        // Signals that arrive during the gap stay pending and are taken on the next turn, so
        // Ctrl+C stops the program after the ports are open again. Several SIGUSR1 in this time
        // count as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(options.restartGapMillis));
        if (!ports.open(options.portName))
        {
            std::fputs("pentrix-module-sim: cannot create MIDI ports again after the restart\n", stderr);
            return 1;
        }
        // Asked for again because the new client may have been given other identifiers than the
        // first.
        say("restarted: ports " + ports.identifiers());
    }
    std::printf("pentrix-module-sim: stopped by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(stdout);
    return 0;
}
