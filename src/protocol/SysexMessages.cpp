// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysexMessages.h"

#include "HandshakeBytes.h"

#include <algorithm>

namespace pentrix::protocol::SysexCodec
{
namespace
{
constexpr std::size_t configDumpSize = 272;
constexpr std::size_t allPresetsDumpSize = 185;
constexpr std::size_t presetDumpSize = 26;
constexpr std::size_t probeReplySize = 7;
constexpr std::uint8_t presetHeader[] {0x64, 0x01, 0x00};

template <std::size_t N> Bytes frame(const std::array<std::uint8_t, N>& data)
{
    return SysexCodec::frame(data.data(), data.size());
}

Bytes frame(std::initializer_list<std::uint8_t> data)
{
    return SysexCodec::frame(data.begin(), data.size());
}

bool startsWith(const std::uint8_t* data, std::size_t size, const std::uint8_t* expected, std::size_t count)
{
    return size > count && std::equal(expected, expected + count, data + 1);
}

// A data byte of 0x80 or above would end the SysEx message early on the wire.
std::uint8_t dataByte(int value)
{
    return static_cast<std::uint8_t>(value & 0x7f);
}

} // namespace

Kind recognise(const std::uint8_t* data, std::size_t size)
{
    if (size == configDumpSize)
        return Kind::configDump;

    if (size == allPresetsDumpSize)
        return Kind::allPresetsDump;

    if (size == presetDumpSize && startsWith(data, size, presetHeader, sizeof(presetHeader)))
        return Kind::presetDump;

    if (size == probeReplySize &&
        startsWith(data, size, HandshakeBytes::probeReply.data(), HandshakeBytes::probeReply.size()))
        return Kind::probeReply;

    return Kind::ignored;
}

Bytes frame(const std::uint8_t* data, std::size_t size)
{
    Bytes message;
    message.reserve(size + 2);
    message.push_back(0xf0);
    message.insert(message.end(), data, data + size);
    message.push_back(0xf7);
    return message;
}

Bytes probe()
{
    return frame(HandshakeBytes::probe);
}
Bytes probeReply()
{
    return frame(HandshakeBytes::probeReply);
}
Bytes probeAck()
{
    return frame(HandshakeBytes::probeAck);
}
Bytes requestAllPresets()
{
    return frame({0x64, 0x01, 0x0b});
}
Bytes requestPreset(int presetIndex)
{
    return frame({0x64, 0x01, 0x00, dataByte(presetIndex)});
}
Bytes allPresetsAck()
{
    return frame({0x65, 0x55, 0x55});
}
Bytes presetAck()
{
    return frame({0x65, 0x44, 0x44});
}

Bytes encodePresetDump(int presetIndex, const ButtonPairs& pairs)
{
    Bytes payload(presetHeader, presetHeader + sizeof(presetHeader));
    payload.push_back(dataByte(presetIndex));

    for (const auto& [ch, cc] : pairs)
    {
        payload.push_back(dataByte(ch));
        payload.push_back(dataByte(cc));
    }

    return frame(payload.data(), payload.size());
}

namespace
{
// The one reading of the three dump layouts; `add` receives each value in wire order.
template <typename Add> void visitValues(Kind kind, const std::uint8_t* data, Add&& add)
{
    constexpr int numValues = numPresets * numButtons;

    switch (kind)
    {
        case Kind::presetDump:
            if (data[4] < numPresets)
                for (int k = 0; k < numButtons; ++k)
                    add(data[4], k, data[5 + 2 * k], data[6 + 2 * k]);
            break;
        case Kind::allPresetsDump:
            for (int j = 0; j < numValues; ++j)
                add(j / numButtons, j % numButtons, data[4 + 2 * j], data[5 + 2 * j]);
            break;
        case Kind::configDump:
            // The position fixes the preset; the triplet names its button.
            for (int j = 0; j < numValues; ++j)
                if (const int buttonNumber = data[1 + 3 * j]; buttonNumber >= 1 && buttonNumber <= numButtons)
                    add(j / numButtons, buttonNumber - 1, data[2 + 3 * j], data[3 + 3 * j]);
            break;
        case Kind::probeReply:
        case Kind::ignored:
            break;
    }
}

} // namespace

std::vector<ButtonValue> valuesOf(Kind kind, const std::uint8_t* data)
{
    std::vector<ButtonValue> values;
    if (kind == Kind::ignored || kind == Kind::probeReply)
        return values;

    values.reserve(numPresets * numButtons);
    visitValues(kind, data,
                [&values](int presetIndex, int buttonIndex, std::uint8_t ch, std::uint8_t cc) {
                    values.push_back({presetIndex, buttonIndex, ch, cc});
                });
    return values;
}

MessageType typeOf(const std::uint8_t* data, std::size_t size)
{
    switch (recognise(data, size))
    {
        case Kind::configDump:
            return MessageType::configDump;
        case Kind::allPresetsDump:
            return MessageType::allPresetsDump;
        case Kind::presetDump:
            return MessageType::presetDump;
        case Kind::probeReply:
            return MessageType::probeReply;
        case Kind::ignored:
            break;
    }

    const Bytes message(data, data + size);
    if (message == probe())
        return MessageType::probe;
    if (message == probeAck())
        return MessageType::probeAck;
    if (message == requestAllPresets())
        return MessageType::requestAllPresets;
    if (message == allPresetsAck())
        return MessageType::allPresetsAck;
    if (message == presetAck())
        return MessageType::presetAck;
    if (size == 6 && startsWith(data, size, presetHeader, sizeof(presetHeader)))
        return MessageType::requestPreset;

    return MessageType::unknown;
}

const char* nameOf(MessageType type)
{
    switch (type)
    {
        case MessageType::probe:
            return "Probe";
        case MessageType::probeReply:
            return "ProbeReply";
        case MessageType::probeAck:
            return "ProbeAck";
        case MessageType::requestAllPresets:
            return "RequestAllPresets";
        case MessageType::allPresetsDump:
            return "AllPresetsDump";
        case MessageType::allPresetsAck:
            return "AllPresetsAck";
        case MessageType::configDump:
            return "ConfigDump";
        case MessageType::requestPreset:
            return "RequestPreset";
        case MessageType::presetDump:
            return "PresetDump";
        case MessageType::presetAck:
            return "PresetAck";
        case MessageType::unknown:
            break;
    }
    return "unknown";
}
} // namespace pentrix::protocol::SysexCodec
