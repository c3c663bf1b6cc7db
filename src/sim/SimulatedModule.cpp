// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatedModule.h"

#include "EditorProtocol.h"
#include "PresetDocument.h"

juce::String SimulatedModule::LogEntry::toText() const
{
    return juce::String(sent ? "-> " : "<- ") + name + " " + juce::String::toHexString(bytes.data(), (int)bytes.size());
}

SimulatedModule::SimulatedModule() : SimulatedModule(defaultPresets()) {}

SimulatedModule::SimulatedModule(const juce::Array<Preset>& initialPresets) : presets(initialPresets) {}

juce::Array<Preset> SimulatedModule::defaultPresets()
{
    juce::Array<Preset> result;

    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        Preset preset;
        for (int k = 1; k <= SysexCodec::numButtons; ++k)
            preset.buttons.add({k, n, k});
        result.add(preset);
    }

    return result;
}

SimulatedModule::Outcome SimulatedModule::handle(const Bytes& message)
{
    Outcome outcome;
    const auto type = SysexCodec::typeOf(message.data(), message.size());
    outcome.received = SysexCodec::nameOf(type);
    log.push_back({false, outcome.received, message});

    if (silence != Silence::noReplies)
        outcome.replies = repliesTo(type, message);

    for (auto& reply : outcome.replies)
    {
        reply = damaged(std::move(reply));
        log.push_back({true, reply.name, reply.bytes});
    }

    return outcome;
}

std::vector<SimulatedModule::Message> SimulatedModule::repliesTo(SysexCodec::MessageType type, const Bytes& message)
{
    using Type = SysexCodec::MessageType;
    switch (type)
    {
        case Type::probe:
            if (silence == Silence::noProbeReply)
                return {};
            return {{"ProbeReply", SysexCodec::probeReply()}};
        case Type::requestAllPresets:
            if (silence == Silence::noDumps)
                return {};
            if (dumpForm == DumpForm::configDump)
                return {{"ConfigDump", PresetDumps::encodeConfigDump(presets)}};
            return {{"AllPresetsDump", PresetDumps::encodeAllPresetsDump(presets)}};
        case Type::requestPreset:
        {
            const int presetIndex = message[4];
            if (silence == Silence::noDumps || !juce::isPositiveAndBelow(presetIndex, presets.size()))
                return {};
            return {{"PresetDump", PresetDumps::encodePresetDump(presets.getReference(presetIndex), presetIndex)}};
        }
        case Type::presetDump:
            // An upload; one that names no preset of ours is dropped whole.
            PresetDumps::storeDump(message.data(), message.size(), presets);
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
            reply.bytes.erase(reply.bytes.end() - 2);
            reply.name << " (garbled)";
            break;
        case Garble::damagedHeader:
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
