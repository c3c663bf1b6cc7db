// SPDX-License-Identifier: GPL-3.0-or-later
// A Pentrix module in software, on a pair of real MIDI ports, so that the editor can be tried
// and tested without the hardware.

#include "PresetDocument.h"
#include "PresetFile.h"
#include "SimulatedModule.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <pthread.h>

namespace
{
const char* const portName = "Pentrix Module (simulated)";

const char* const usage = "Usage: pentrix-module-sim [--dump all|config] [--presets FILE] [--silent] [--help]\n"
                          "\n"
                          "Creates the MIDI input and output ports \"Pentrix Module (simulated)\" and answers the\n"
                          "editor as a Pentrix module would. Prints one line per message: time, direction\n"
                          "(<- received, -> sent), message name and bytes. Stops on Ctrl+C.\n"
                          "\n"
                          "  --dump all|config  how to answer \"request all presets\": one AllPresetsDump (default)\n"
                          "                     or one ConfigDump\n"
                          "  --presets FILE     start with the presets of a preset file instead of the defaults\n"
                          "  --silent           never answer the handshake (the editor stays INACTIVE)\n"
                          "  --help             show this text\n";

struct Options
{
    SimulatedModule::DumpForm dumpForm = SimulatedModule::DumpForm::allPresetsDump;
    juce::File presetFile;
    bool silent = false;
};

/** Reads argv into options; returns an exit code when the program should stop at once. */
std::optional<int> parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument(argv[i]);
        const bool hasValue = i + 1 < argc;

        if (argument == "--help" || argument == "-h")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--silent")
        {
            options.silent = true;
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
        else if (argument == "--presets" && hasValue)
        {
            options.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        }
        else
        {
            std::fprintf(stderr, "pentrix-module-sim: unknown or incomplete option \"%s\"\n\n%s", argv[i], usage);
            return 2;
        }
    }
    return std::nullopt;
}

juce::String timestamp()
{
    const auto now = juce::Time::getCurrentTime();
    return now.formatted("%H:%M:%S.") + juce::String(now.getMilliseconds()).paddedLeft('0', 3);
}

/** Owns the module and its two ports; MIDI arrives on JUCE's input thread and is answered there. */
class ModuleOnPorts : public juce::MidiInputCallback
{
public:
    explicit ModuleOnPorts(SimulatedModule& simulated) : simulatedModule(simulated) {}

    ~ModuleOnPorts() override
    {
        // Stop input first so that no callback runs while the output goes away.
        if (input != nullptr)
            input->stop();
        input.reset();
        output.reset();
    }

    bool open()
    {
        output = juce::MidiOutput::createNewDevice(portName);
        if (output == nullptr)
            return false;

        input = juce::MidiInput::createNewDevice(portName, this);
        if (input == nullptr)
            return false;

        input->start();
        return true;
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
    void answer(const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const SysexCodec::Bytes bytes(data, data + message.getRawDataSize());

        const std::lock_guard<std::mutex> lock(mutex);
        // Only this message's entries are kept, or the log would grow for as long as we run.
        simulatedModule.clearLog();
        const auto outcome = simulatedModule.handle(bytes);

        for (const auto& reply : outcome.replies)
            output->sendMessageNow(juce::MidiMessage(reply.bytes.data(), (int)reply.bytes.size()));

        // Printed after sending, so that the editor is not kept waiting by the console.
        const auto time = timestamp();
        for (const auto& entry : simulatedModule.getLog())
            std::printf("%s %s\n", time.toRawUTF8(), entry.toText().toRawUTF8());
        std::fflush(stdout);
    }

    SimulatedModule& simulatedModule;
    std::mutex mutex;
    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;
};

int waitForStopSignal(const sigset_t& stopSignals)
{
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return signal;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto exitCode = parse(argc, argv, options))
        return *exitCode;

    auto presets = SimulatedModule::defaultPresets();
    if (options.presetFile != juce::File())
    {
        juce::String error;
        const auto document = PresetFile::read(options.presetFile, error);
        if (document == nullptr)
        {
            std::fprintf(stderr, "pentrix-module-sim: cannot use %s: %s\n",
                         options.presetFile.getFullPathName().toRawUTF8(), error.toRawUTF8());
            return 2;
        }
        presets = PresetDocument::readPresets(*document);
    }

    SimulatedModule simulated(presets);
    simulated.setDumpForm(options.dumpForm);
    if (options.silent)
        simulated.setSilence(SimulatedModule::Silence::noProbeReply);

    // Blocked before JUCE starts its MIDI thread, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ModuleOnPorts ports(simulated);
    if (!ports.open())
    {
        std::fputs("pentrix-module-sim: cannot create MIDI ports: no MIDI service (ALSA sequencer) available\n",
                   stderr);
        return 1;
    }

    std::printf("pentrix-module-sim: ports \"%s\" ready (%s, %s); Ctrl+C stops\n", portName,
                options.dumpForm == SimulatedModule::DumpForm::configDump ? "answers with ConfigDump"
                                                                          : "answers with AllPresetsDump",
                options.silent ? "silent handshake" : "answers the handshake");
    std::fflush(stdout);

    const int signal = waitForStopSignal(stopSignals);
    std::printf("pentrix-module-sim: stopped by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(stdout);
    return 0;
}
