// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysexMessages.h"

#include <algorithm>

namespace pentrix::protocol::SysexCodec
{
namespace
{
// Recognises, builds and decodes SysEx messages from the one table `messages`. Incoming bytes go
// to typeOf(), which tries the rows in order; recognise() then drops what only the editor sends,
// and valuesOf() turns a dump of known kind into values per button. Outgoing messages are put
// together in build() from the row's leading bytes, with requestPreset() and encodePresetDump()
// supplying the rest as 7-bit values. formOf() uses the number of a Kind as an index, so the rows
// must stand in the order of the enum, which is checked at compile time.
constexpr bool rowsFollowTheirKinds()
{
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (static_cast<std::size_t>(messages[i].kind) != i || messages[i].name == nullptr)
            return false;
    return true;
}
static_assert(rowsFollowTheirKinds(), "one row for each kind, in the order of Kind");

bool matches(const MessageForm& form, const std::uint8_t* data, std::size_t size)
{
    // Tested before any byte is read: an empty message ends here, as no row has length 0, and the
    // comparisons below stay within the length of their row.
    if (size != form.length)
        return false;

    switch (form.match)
    {
        case Match::length:
            return true;
        // RequestPreset and PresetDump both start with 64 01 00; the length, 6 against 26, has
        // already told them apart.
        case Match::start:
            return std::equal(form.start.begin(), form.start.end(), data + 1);
        case Match::everyByte:
            return data[0] == 0xf0 && std::equal(form.start.begin(), form.start.end(), data + 1) &&
                   data[size - 1] == 0xf7;
    }
    return false;
}

// A data byte of 0x80 or above would end the SysEx message early on the wire.
std::uint8_t dataByte(int value)
{
    // Wraps rather than clamps: 128 becomes 0, 200 becomes 72 and -1 becomes 127.
    return static_cast<std::uint8_t>(value & 0x7f);
}
} // namespace

const MessageForm* formOf(Kind kind)
{
    // Kind::ignored has the number 10, which is the size of the table, so it falls just past the
    // last row and gives nullptr.
    const auto row = static_cast<std::size_t>(kind);
    return row < messages.size() ? &messages[row] : nullptr;
}

Kind typeOf(const std::uint8_t* data, std::size_t size)
{
    for (const auto& form : messages)
        if (matches(form, data, size))
            return form.kind;
    return Kind::ignored;
}

Kind recognise(const std::uint8_t* data, std::size_t size)
{
    const auto kind = typeOf(data, size);
    // The test for ignored has to come first, as formOf() has no row for it. A PresetDump goes
    // both ways and passes; a RequestPreset becomes ignored.
    return kind != Kind::ignored && formOf(kind)->direction != Direction::toModule ? kind : Kind::ignored;
}

const char* nameOf(Kind kind)
{
    const auto* form = formOf(kind);
    return form != nullptr ? form->name : "unknown";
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

// `kind` must have a row, so Kind::ignored may not be passed. The row's length only reserves room;
// `rest` has to complete it, as the 21 bytes of a PresetDump do: 1 + 3 + 21 + 1 = 26.
Bytes build(Kind kind, const Bytes& rest)
{
    const auto& form = *formOf(kind);
    Bytes message;
    message.reserve(form.length);
    message.push_back(0xf0);
    message.insert(message.end(), form.start.begin(), form.start.end());
    message.insert(message.end(), rest.begin(), rest.end());
    message.push_back(0xf7);
    return message;
}

Bytes requestPreset(int presetIndex)
{
    return build(Kind::requestPreset, {dataByte(presetIndex)});
}

Bytes encodePresetDump(int presetIndex, const ButtonPairs& pairs)
{
    Bytes rest;
    rest.reserve(1 + 2 * pairs.size());
    rest.push_back(dataByte(presetIndex));

    for (const auto& [ch, cc] : pairs)
    {
        rest.push_back(dataByte(ch));
        rest.push_back(dataByte(cc));
    }

    return build(Kind::presetDump, rest);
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
            // An index above 8 yields no values. The pairs begin after F0, three leading bytes and
            // the index; for k = 9 they are bytes 23 and 24, the last before F7.
            if (data[4] < numPresets)
                for (int k = 0; k < numButtons; ++k)
                    add(data[4], k, data[5 + 2 * k], data[6 + 2 * k]);
            break;
        case Kind::allPresetsDump:
            // The position alone names the button: j = 37 is preset index 3, button index 7, read
            // from bytes 78 and 79. The last pair, j = 89, is bytes 182 and 183 of the 185.
            for (int j = 0; j < numValues; ++j)
                add(j / numButtons, j % numButtons, data[4 + 2 * j], data[5 + 2 * j]);
            break;
        case Kind::configDump:
            // The position fixes the preset; the triplet names its button.
            for (int j = 0; j < numValues; ++j)
                if (const int buttonNumber = data[1 + 3 * j]; buttonNumber >= 1 && buttonNumber <= numButtons)
                    add(j / numButtons, buttonNumber - 1, data[2 + 3 * j], data[3 + 3 * j]);
            break;
        default:
            break;
    }
}

} // namespace

// No size is passed, so `data` must be a whole message that typeOf() or recognise() found to be of
// this `kind`; the offsets read rely on the length of its row.
std::vector<ButtonValue> valuesOf(Kind kind, const std::uint8_t* data)
{
    std::vector<ButtonValue> values;
    if (const auto* form = formOf(kind); form == nullptr || form->carries == Carries::nothing)
        return values;

    values.reserve(numPresets * numButtons);
    visitValues(kind, data,
                [&values](int presetIndex, int buttonIndex, std::uint8_t ch, std::uint8_t cc) {
                    values.push_back({presetIndex, buttonIndex, ch, cc});
                });
    return values;
}
} // namespace pentrix::protocol::SysexCodec
