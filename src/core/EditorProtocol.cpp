// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorProtocol.h"

#include <algorithm>

namespace EditorProtocol
{
bool DumpUpdate::coversAllPresets() const
{
    return kind == SysexCodec::Kind::allPresetsDump || kind == SysexCodec::Kind::configDump;
}

int DumpUpdate::presetIndex() const
{
    // The index comes from the first value alone. With no values the test stops before front() is
    // called, and the result is -1, as for the other kinds.
    return kind == SysexCodec::Kind::presetDump && !values.empty() ? values.front().presetIndex : -1;
}

bool operator==(const DumpUpdate& a, const DumpUpdate& b)
{
    const auto same = [](const SysexCodec::ButtonValue& x, const SysexCodec::ButtonValue& y)
    { return x.presetIndex == y.presetIndex && x.buttonIndex == y.buttonIndex && x.ch == y.ch && x.cc == y.cc; };
    // Given both ends of both lists, std::equal compares their lengths too: a dump that is only
    // the beginning of another is not equal to it.
    return a.kind == b.kind && std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), same);
}

DumpUpdate decodeDump(const std::uint8_t* data, std::size_t size)
{
    return decodeDump(data, SysexCodec::recognise(data, size));
}

// No size is passed on, so the kind has to be the one recognise() gave for these same bytes.
DumpUpdate decodeDump(const std::uint8_t* data, SysexCodec::Kind kind)
{
    return {kind, SysexCodec::valuesOf(kind, data)};
}

Response respond(const std::uint8_t* data, std::size_t size)
{
    Response response;
    response.kind = SysexCodec::recognise(data, size);

    switch (response.kind)
    {
        case SysexCodec::Kind::configDump:
            break;
        case SysexCodec::Kind::allPresetsDump:
            response.replies.push_back(SysexCodec::allPresetsAck());
            break;
        case SysexCodec::Kind::presetDump:
            response.replies.push_back(SysexCodec::presetAck());
            break;
        case SysexCodec::Kind::probeReply:
            response.replies = {SysexCodec::probeAck(), SysexCodec::requestAllPresets()};
            response.connects = true;
            // The count falls between the two replies: the connection is active once probeAck()
            // has gone out, before requestAllPresets() follows it.
            response.repliesBeforeConnecting = 1;
            break;
        case SysexCodec::Kind::ignored:
            break;
    }
    return response;
}
} // namespace EditorProtocol
