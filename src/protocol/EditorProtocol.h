// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SysexMessages.h"

#include <bitset>
#include <vector>

// The editor's side of the module's protocol: what one incoming message is, what goes back to the
// module and in which order, and what it changes in the presets. A message is recognised here
// once; the MIDI callback sends the replies and hands the decoded update to the message thread.
namespace pentrix::protocol::EditorProtocol
{
/** What a dump changes in the presets: its values, decoded where it arrived. */
struct DumpUpdate
{
    /** The presets it was sent as a dump of: the one a PresetDump names, all nine for the other
        dumps; for updates merged while waiting (enqueue), those of each. None when it writes
        nothing. */
    std::bitset<SysexCodec::numPresets> presets;
    std::vector<SysexCodec::ButtonValue> values;

    /** True when this update writes every button that `earlier` writes. */
    bool covers(const DumpUpdate& earlier) const;
    /** The preset when it is the dump of that one alone, else -1. */
    int presetIndex() const;
};

bool operator==(const DumpUpdate& a, const DumpUpdate& b);

/** A dump's update; no values for anything else. */
DumpUpdate decodeDump(const std::uint8_t* data, std::size_t size);
/** The same for a message already recognised as `kind`. */
DumpUpdate decodeDump(const std::uint8_t* data, SysexCodec::Kind kind);

/** Puts an update behind those waiting to be applied: it supersedes each one whose buttons it all
    writes. Past `limit` waiting updates the two oldest become one, so the queue stays bounded and
    the values end as the last updates left them. */
void enqueue(std::vector<DumpUpdate>& pending, DumpUpdate update, std::size_t limit);

struct Response
{
    SysexCodec::Kind kind = SysexCodec::Kind::ignored;
    /** Sent in this order, each only while an output port is open. */
    std::vector<SysexCodec::Bytes> replies;
    /** A ProbeReply: the connection is active once this many replies have gone out. */
    bool connects = false;
    std::size_t repliesBeforeConnecting = 0;
};

/** What goes back to the module for a message. Its update is decodeDump(data, response.kind),
    made apart so that the replies go out before the time it takes. */
Response respond(const std::uint8_t* data, std::size_t size);
} // namespace pentrix::protocol::EditorProtocol
