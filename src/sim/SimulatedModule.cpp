// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatedModule.h"

#include "EditorProtocol.h"
#include "PresetDocument.h"

namespace pentrix::sim
{
// Plays the module's end of the SysEx exchange in memory. handle() finds the kind of a message,
// logs it, and lets repliesTo() answer from `presets` or store an uploaded preset in them; each
// reply then passes through damaged() and is logged as sent. The silence, garble and dump form
// settings are read anew for each message, so a change takes effect with the next one. The log
// grows until clearLog() is called.
juce::String SimulatedModule::LogEntry::toText() const
{
    return juce::String(sent ? "-> " : "<- ") + name + " " + juce::String::toHexString(bytes.data(), (int)bytes.size());
}

SimulatedModule::SimulatedModule() : SimulatedModule(defaultPresets()) {}

SimulatedModule::SimulatedModule(const juce::Array<core::Preset>& initialPresets) : presets(initialPresets) {}

juce::Array<core::Preset> SimulatedModule::defaultPresets()
{
    juce::Array<core::Preset> result;

    // Counts from 1 because n and k are themselves the values stored: button 4 of preset 3 gets
    // channel 3 and CC 4, and that preset stands at index 2.
    for (int n = 1; n <= protocol::SysexCodec::numPresets; ++n)
    {
        core::Preset preset;
        for (int k = 1; k <= protocol::SysexCodec::numButtons; ++k)
            preset.buttons.add({k, n, k});
        result.add(preset);
    }

    return result;
}

SimulatedModule::Outcome SimulatedModule::handle(const Bytes& message)
{
    Outcome outcome;
    const auto type = protocol::SysexCodec::typeOf(message.data(), message.size());
    outcome.received = protocol::SysexCodec::nameOf(type);
    // Logged before any reply is made, so a request stands ahead of its answer in the log, and is
    // there even when the module keeps silent.
    log.push_back({false, outcome.received, message});

    // With noReplies, repliesTo() is not called at all, so an uploaded PresetDump is logged but
    // not stored.
    if (silence != Silence::noReplies)
        outcome.replies = repliesTo(type, message);

    for (auto& reply : outcome.replies)
    {
        // Damaged before it is logged, so the log shows the bytes that really go out.
        reply = damaged(std::move(reply));
        log.push_back({true, reply.name, reply.bytes});
    }

    return outcome;
}

std::vector<SimulatedModule::Message> SimulatedModule::repliesTo(protocol::SysexCodec::Kind type, const Bytes& message)
{
    using Kind = protocol::SysexCodec::Kind;
    const auto reply = [](Kind kind, Bytes bytes) {
        return Message {protocol::SysexCodec::nameOf(kind), std::move(bytes)};
    };
    switch (type)
    {
        case Kind::probe:
            if (silence == Silence::noProbeReply)
                return {};
            return {reply(Kind::probeReply, protocol::SysexCodec::probeReply())};
        case Kind::requestAllPresets:
            if (silence == Silence::noDumps)
                return {};
            if (dumpForm == DumpForm::configDump)
                return {reply(Kind::configDump, core::PresetDumps::encodeConfigDump(presets))};
            return {reply(Kind::allPresetsDump, core::PresetDumps::encodeAllPresetsDump(presets))};
        case Kind::requestPreset:
        {
            // The byte after F0 and the three leading bytes; the length of 6 is certain, as
            // typeOf() has matched it. Its value is not, hence the check against the presets held.
            const int presetIndex = message[4];
            if (silence == Silence::noDumps || !juce::isPositiveAndBelow(presetIndex, presets.size()))
                return {};
            return {reply(Kind::presetDump,
                          core::PresetDumps::encodePresetDump(presets.getReference(presetIndex), presetIndex))};
        }
        // Silence is not asked about here: an upload is stored under noDumps too, and no reply
        // goes back.
        case Kind::presetDump:
            // An upload; one that names no preset of ours is dropped whole.
            core::PresetDumps::storeDump(message.data(), message.size(), presets);
            return {};
        default:
            // Acknowledgements and anything else are only logged.
            return {};
    }
}

SimulatedModule::Message SimulatedModule::damaged(Message reply) const
{
    switch (garble)
    {
        case Garble::none:
            break;
        case Garble::wrongLength:
            // Two before the end is the last data byte, so F7 stays in place: a ProbeReply goes
            // out as F0 7D 50 52 01 F7, six bytes for seven.
            reply.bytes.erase(reply.bytes.end() - 2);
            reply.name << " (garbled)";
            break;
        case Garble::damagedHeader:
            // Flips the lowest bit and keeps the length: 7D becomes 7C, 64 becomes 65. The two
            // dumps of all presets are matched by length alone, so typeOf() still knows them; in a
            // ConfigDump this byte is a button number, and a 1 turned into 0 makes valuesOf()
            // leave that triplet out.
            reply.bytes[1] ^= 0x01;
            reply.name << " (garbled)";
            break;
    }
    return reply;
}

juce::StringArray SimulatedModule::getReceivedNames() const
{
    juce::StringArray names;
    for (const auto& entry : log)
        if (!entry.sent)
            names.add(entry.name);
    return names;
}
} // namespace pentrix::sim
