// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetCounts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The module's SysEx messages as whole byte strings, 0xF0 and 0xF7 included: one table of them,
// and how each is recognised, built and decoded into values, with no framework at all, so that the
// editor, the simulated module and the fuzzers read them the same way. PresetDumps.h in the core
// reads and writes the presets' records with them.
namespace pentrix::protocol::SysexCodec
{
using Bytes = std::vector<std::uint8_t>;

/** Every message of the protocol, whichever side sends it, in the order of `messages`. */
enum class Kind
{
    probe,
    probeReply,
    probeAck,
    requestAllPresets,
    allPresetsDump,
    allPresetsAck,
    requestPreset,
    presetDump,
    presetAck,
    configDump,
    /** No message of the table; recognise() also says so of the editor's own messages, as their
        echoes are ignored. */
    ignored
};

enum class Direction
{
    toModule,
    fromModule,
    both
};

/** Which bytes tell a message from every other; the length always counts. */
enum class Match
{
    length,   // the length alone
    start,    // the data bytes it starts with, after F0
    everyByte // F0, the data bytes it starts with, F7: nothing else is in it
};

/** What a message carries of the presets, and so what it writes when it arrives. */
enum class Carries
{
    nothing,
    onePreset,
    allPresets
};

/** Up to five data bytes, the most any message starts with. */
struct DataBytes
{
    std::array<std::uint8_t, 5> bytes {};
    std::size_t size = 0;

    const std::uint8_t* begin() const { return bytes.data(); }
    const std::uint8_t* end() const { return bytes.data() + size; }
};

template <typename... Byte> constexpr DataBytes dataBytes(Byte... byte)
{
    return {{static_cast<std::uint8_t>(byte)...}, sizeof...(byte)};
}

struct MessageForm
{
    Kind kind;
    const char* name; // as README.md's table and the logs write it
    Direction direction;
    std::size_t length; // F0 and F7 included
    Match match;
    DataBytes start;
    Carries carries;
};

// No two rows match the same bytes: their lengths differ, or the data bytes they start with.
// 0x7D is the SysEx identifier for non-commercial use; 0x50 is 'P' for Pentrix.
inline constexpr std::array<MessageForm, static_cast<std::size_t>(Kind::ignored)> messages {{
    {Kind::probe, "Probe", Direction::toModule, 5, Match::everyByte, dataBytes(0x7D, 0x50, 0x3F), Carries::nothing},
    {Kind::probeReply, "ProbeReply", Direction::fromModule, 7, Match::start, dataBytes(0x7D, 0x50, 0x52, 0x01, 0x00),
     Carries::nothing}, // "PR", version 1.0
    {Kind::probeAck, "ProbeAck", Direction::toModule, 5, Match::everyByte, dataBytes(0x7D, 0x50, 0x21),
     Carries::nothing},
    {Kind::requestAllPresets, "RequestAllPresets", Direction::toModule, 5, Match::everyByte,
     dataBytes(0x64, 0x01, 0x0B), Carries::nothing},
    // Its first three data bytes are the module's own affair.
    {Kind::allPresetsDump, "AllPresetsDump", Direction::fromModule, 185, Match::length, {}, Carries::allPresets},
    {Kind::allPresetsAck, "AllPresetsAck", Direction::toModule, 5, Match::everyByte, dataBytes(0x65, 0x55, 0x55),
     Carries::nothing},
    // The preset index follows.
    {Kind::requestPreset, "RequestPreset", Direction::toModule, 6, Match::start, dataBytes(0x64, 0x01, 0x00),
     Carries::nothing},
    // The preset index and ten pairs (channel, CC) follow.
    {Kind::presetDump, "PresetDump", Direction::both, 26, Match::start, dataBytes(0x64, 0x01, 0x00),
     Carries::onePreset},
    {Kind::presetAck, "PresetAck", Direction::toModule, 5, Match::everyByte, dataBytes(0x65, 0x44, 0x44),
     Carries::nothing},
    // Ninety triplets (button, channel, CC), ten to a preset.
    {Kind::configDump, "ConfigDump", Direction::fromModule, 272, Match::length, {}, Carries::allPresets},
}};

/** The row of `kind`, or nullptr for Kind::ignored. */
const MessageForm* formOf(Kind kind);

/** Whichever side sent it: the row it matches, else Kind::ignored. */
Kind typeOf(const std::uint8_t* data, std::size_t size);
/** What the editor takes in from the module: a message the module sends, else Kind::ignored. */
Kind recognise(const std::uint8_t* data, std::size_t size);
inline Kind recognise(const Bytes& message)
{
    return recognise(message.data(), message.size());
}

/** The row's name ("Probe", "PresetDump", ...), or "unknown". */
const char* nameOf(Kind kind);
inline const char* nameOf(const std::uint8_t* data, std::size_t size)
{
    return nameOf(typeOf(data, size));
}

/** Wraps data bytes in 0xF0 ... 0xF7. */
Bytes frame(const std::uint8_t* data, std::size_t size);
/** A message of `kind`: F0, the data bytes it starts with, `rest`, F7. */
Bytes build(Kind kind, const Bytes& rest = {});

inline Bytes probe()
{
    return build(Kind::probe);
}
inline Bytes probeReply()
{
    return build(Kind::probeReply);
}
inline Bytes probeAck()
{
    return build(Kind::probeAck);
}
inline Bytes requestAllPresets()
{
    return build(Kind::requestAllPresets);
}
inline Bytes allPresetsAck()
{
    return build(Kind::allPresetsAck);
}
inline Bytes presetAck()
{
    return build(Kind::presetAck);
}
Bytes requestPreset(int presetIndex);

/** One preset's (Ch, CC) pairs in button order as a 26-byte PresetDump; each value keeps its low
    7 bits. */
using ButtonPairs = std::array<std::array<int, 2>, numButtons>;
Bytes encodePresetDump(int presetIndex, const ButtonPairs& pairs);

/** One button's values as a dump carries them. */
struct ButtonValue
{
    int presetIndex = 0; // 0..8
    int buttonIndex = 0; // 0..9
    std::uint8_t ch = 0;
    std::uint8_t cc = 0;
};

/** The values a dump of `kind` carries, in wire order; an entry that names no button of the nine
    presets (a ConfigDump triplet's button outside 1..10, a PresetDump's index above 8) is left out.
    Empty for anything but a dump. */
std::vector<ButtonValue> valuesOf(Kind kind, const std::uint8_t* data);
} // namespace pentrix::protocol::SysexCodec
