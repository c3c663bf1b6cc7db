// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetDumps.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace pentrix::sim
{
/** The Pentrix module's side of the SysEx protocol, without any port: each message handed to
    handle() yields the replies the module would send. Not thread-safe; the owner serialises. */
class SimulatedModule
{
public:
    using Bytes = protocol::SysexCodec::Bytes;

    /** How the module answers RequestAllPresets. */
    enum class DumpForm
    {
        allPresetsDump,
        configDump
    };

    enum class Silence
    {
        none,
        noProbeReply, // answers everything but the handshake
        noDumps,      // answers the handshake only
        noReplies
    };

    /** Damage done to every reply while set, to test how the editor copes with noise. */
    enum class Garble
    {
        none,
        wrongLength,  // the last data byte is dropped
        damagedHeader // the first data byte is changed
    };

    struct Message
    {
        juce::String name;
        Bytes bytes;
    };

    struct Outcome
    {
        juce::String received; // name of the message handled, "unknown" if none
        std::vector<Message> replies;
    };

    struct LogEntry
    {
        bool sent = false; // false: received by the module
        juce::String name;
        Bytes bytes;

        /** One line for a console: "<- Probe f0 7d 50 3f f7" or "-> ProbeReply ...". */
        juce::String toText() const;
    };

    SimulatedModule();
    explicit SimulatedModule(const juce::Array<core::Preset>& initialPresets);

    /** Preset n has channel n on every button, and button k sends CC k. */
    static juce::Array<core::Preset> defaultPresets();

    Outcome handle(const Bytes& message);

    const juce::Array<core::Preset>& getPresets() const { return presets; }
    void setPresets(const juce::Array<core::Preset>& newPresets) { presets = newPresets; }

    void setDumpForm(DumpForm form) { dumpForm = form; }
    void setSilence(Silence mode) { silence = mode; }
    void setGarble(Garble mode) { garble = mode; }

    const std::vector<LogEntry>& getLog() const { return log; }
    void clearLog() { log.clear(); }

    /** Names of the messages received, in order of arrival. */
    juce::StringArray getReceivedNames() const;

private:
    std::vector<Message> repliesTo(protocol::SysexCodec::Kind type, const Bytes& message);
    Message damaged(Message reply) const;

    juce::Array<core::Preset> presets;
    DumpForm dumpForm = DumpForm::allPresetsDump;
    Silence silence = Silence::none;
    Garble garble = Garble::none;
    std::vector<LogEntry> log;
};
} // namespace pentrix::sim
