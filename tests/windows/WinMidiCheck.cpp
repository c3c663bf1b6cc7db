// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's MIDI path on Windows, with no window: the port layer and the module connection that
// the editor uses, over WinMM. tests/alsa/lane-windows.sh runs it under wine against
// pentrix-module-sim, whose log shows the other side of every exchange.
//
//   win-midi-check --list
//       the ports as the editor lists them, one a line: "input|output <tab> name shown <tab> identifier"
//   win-midi-check --port NAME --presets FILE
//       takes the input and the output shown as NAME, connects, wants the presets of FILE (the
//       simulator's) from the module, uploads preset 5 holding preset 9's values and asks for it
//       back. Prints "ok: ..." or "FAIL: ..." per check and "uploaded: <bytes>"; exits 1 on a failure.
//
// The last line, "ended: STATUS", says that the check has taken everything down and leaves.

#include "JuceMidiPorts.h"
#include "ModuleConnection.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "PresetStore.h"

#include <cstdio>

#include <windows.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::midi;

namespace
{
const char* const usage = "Usage: win-midi-check --list\n"
                          "       win-midi-check --port NAME --presets FILE\n";

// Generous: the check runs under wine in an emulated machine.
constexpr int answerMillis = 30000;
constexpr int uploadedIndex = 4;
constexpr int sourceIndex = 8;

int failures = 0;

void report(bool good, const juce::String& what)
{
    std::printf("%s: %s\n", good ? "ok" : "FAIL", what.toRawUTF8());
    std::fflush(stdout);
    failures += good ? 0 : 1;
}

juce::String hexOf(const SysexCodec::Bytes& bytes)
{
    return juce::String::toHexString(bytes.data(), (int)bytes.size());
}

juce::String valuesOf(const Preset& preset)
{
    juce::StringArray pairs;
    for (const auto& button : preset.buttons)
        pairs.add(juce::String(button.ch) + "/" + juce::String(button.cc));
    return pairs.joinIntoString(" ");
}

/** Runs the message loop until `done` holds or the time is up; returns `done()`. */
template <typename Condition> bool pumpUntil(Condition done, int millis = answerMillis)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)millis;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return done();
}

using Direction = ModuleConnection::Direction;

/** What the panel would show: here, the dumps go into the store as the panel puts them there. */
class Receiver : public ModuleConnection::Listener
{
public:
    explicit Receiver(PresetStore& storeToUse) : store(storeToUse) {}

    void dumpArrived(const MidiInbox::Update& update) override
    {
        store.applyDump(update);
        ++dumpsApplied;
    }

    PresetStore& store;
    int dumpsApplied = 0;
};

int listPorts()
{
    PresetStore store;
    Receiver receiver(store);
    JuceMidiPorts ports;
    ModuleConnection connection(ports, receiver);
    connection.rescan();
    for (const auto direction : {Direction::input, Direction::output})
    {
        const auto& list = connection.listed(direction);
        const auto names = connection.listedNames(direction);
        for (int i = 0; i < list.size(); ++i)
            std::printf("%s\t%s\t%s\n", direction == Direction::input ? "input" : "output", names[i].toRawUTF8(),
                        list.getReference(i).identifier.toRawUTF8());
    }
    return 0;
}

int runSession(const juce::String& shown, const juce::File& presetFile)
{
    std::unique_ptr<juce::XmlElement> document;
    const auto error = PresetFile::read(presetFile, document).getErrorMessage();
    if (document == nullptr)
    {
        report(false, "cannot read " + presetFile.getFullPathName() + ": " + error);
        return 1;
    }
    const auto modulePresets = PresetDocument::readPresets(*document);

    PresetStore store;
    store.resetToDefaults();
    Receiver receiver(store);
    auto& dumpsApplied = receiver.dumpsApplied;

    JuceMidiPorts ports;
    ModuleConnection connection(ports, receiver);
    connection.rescan();

    // Chosen by what the lists show, as a user chooses: input first, so that the Probe sent on
    // choosing the output finds the answer's way back open.
    for (const auto direction : {Direction::input, Direction::output})
    {
        const int index = connection.listedNames(direction).indexOf(shown);
        const auto which = juce::String(direction == Direction::input ? "input" : "output");
        report(index >= 0, "the " + which + " list shows \"" + shown + "\"" +
                               (index >= 0 ? ": \"" + connection.listed(direction)[index].identifier + "\"" : ""));
        if (index < 0)
            return 1;
        connection.choose(direction, index);
    }
    const bool active = pumpUntil([&] { return connection.isActive(); });
    report(active, "the module answered the handshake: \"" + connection.state().reason + "\"");
    report(pumpUntil([&] { return dumpsApplied > 0; }), "the presets the handshake asked for arrived");

    juce::StringArray differing;
    for (int p = 0; p < modulePresets.size(); ++p)
        if (valuesOf(store.getPresets()[p]) != valuesOf(modulePresets[p]))
            differing.add(juce::String(p + 1));
    report(differing.isEmpty() && store.getPresets().size() == modulePresets.size(),
           differing.isEmpty() ? "the store holds the module's nine presets"
                               : "presets " + differing.joinIntoString(", ") + " differ from the module's");

    // Preset 5 edited as a user would, cell by cell, to preset 9's values, then uploaded.
    store.showPreset(uploadedIndex + 1);
    const auto source = modulePresets[sourceIndex];
    for (int row = 0; row < source.buttons.size(); ++row)
    {
        store.edit(row, PresetStore::Column::channel, source.buttons[row].ch);
        store.edit(row, PresetStore::Column::cc, source.buttons[row].cc);
    }
    const auto upload = store.upload(uploadedIndex);
    report(upload.has_value() && upload == PresetDumps::encodePresetDump(source, uploadedIndex),
           "preset 5 edited to preset 9's values encodes as such: " + (upload ? hexOf(*upload) : "nothing"));
    if (!upload)
        return 1;
    report(connection.send(*upload) == ModuleConnection::Sent::sentToAnsweringModule, "the upload was sent");
    std::printf("uploaded: %s\n", hexOf(*upload).toRawUTF8());

    dumpsApplied = 0;
    report(connection.send(SysexCodec::requestPreset(uploadedIndex)) == ModuleConnection::Sent::sentToAnsweringModule,
           "request preset 5 was sent");
    report(pumpUntil([&] { return dumpsApplied > 0; }), "the module answered request preset 5");
    report(valuesOf(store.getPresets()[uploadedIndex]) == valuesOf(source),
           "preset 5 as the module holds it now: " + valuesOf(store.getPresets()[uploadedIndex]));

    // The PresetAck goes out on the MIDI thread; a moment for it before the ports close.
    pumpUntil([] { return false; }, 500);
    return failures == 0 ? 0 : 1;
}

int run(const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments.contains("--help"))
    {
        std::fputs(usage, arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    if (arguments[0] == "--list")
        return listPorts();

    const int port = arguments.indexOf("--port");
    const int presets = arguments.indexOf("--presets");
    if (port < 0 || presets < 0 || port + 1 >= arguments.size() || presets + 1 >= arguments.size())
    {
        std::fputs(usage, stderr);
        return 2;
    }
    return runSession(arguments[port + 1], juce::File(arguments[presets + 1]));
}
} // namespace

int main(int argc, char** argv)
{
    const int status = run(juce::StringArray(argv + 1, argc - 1));
    // Everything of ours is taken down by now, which this line tells. Wine 8 crashes now and then
    // in its own exit path once a process has used WinMM (a C program that only counts the ports
    // does too); ending the process here makes that rarer.
    std::printf("ended: %d\n", status);
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    return status;
}
