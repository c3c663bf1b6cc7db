// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetCounts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The module's SysEx messages as whole byte strings, 0xF0 and 0xF7 included: recognised, built and
// decoded into values with no framework at all, so that the firmware's side and the fuzzer can
// share them. PresetDumps.h in the core reads and writes the presets' records with them.
namespace pentrix::protocol::SysexCodec
{
using Bytes = std::vector<std::uint8_t>;

enum class Kind
{
    configDump,     // 272 bytes
    allPresetsDump, // 185 bytes
    presetDump,     // 26 bytes, F0 64 01 00 ...
    probeReply,     // 7 bytes with the handshake reply bytes
    ignored
};

/** Classifies an incoming message by the recognition rule, first match wins. */
Kind recognise(const std::uint8_t* data, std::size_t size);
inline Kind recognise(const Bytes& message)
{
    return recognise(message.data(), message.size());
}

/** Wraps data bytes in 0xF0 ... 0xF7. */
Bytes frame(const std::uint8_t* data, std::size_t size);

Bytes probe();
Bytes probeReply();
Bytes probeAck();
Bytes requestAllPresets();            // F0 64 01 0B F7
Bytes requestPreset(int presetIndex); // F0 64 01 00 index F7
Bytes allPresetsAck();                // F0 65 55 55 F7
Bytes presetAck();                    // F0 65 44 44 F7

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

/** Every message of the protocol, whichever side sends it. */
enum class MessageType
{
    probe,
    probeReply,
    probeAck,
    requestAllPresets,
    allPresetsDump,
    allPresetsAck,
    configDump,
    requestPreset,
    presetDump,
    presetAck,
    unknown
};

MessageType typeOf(const std::uint8_t* data, std::size_t size);
/** The message's name as the README's table gives it ("Probe", "PresetDump", ...), or "unknown". */
const char* nameOf(MessageType type);
inline const char* nameOf(const std::uint8_t* data, std::size_t size)
{
    return nameOf(typeOf(data, size));
}
} // namespace pentrix::protocol::SysexCodec
