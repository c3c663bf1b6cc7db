#pragma once

#include "SysexCodec.h"

#include <vector>

// The editor's side of the module's protocol: what one incoming message is, what goes back to the
// module and in which order, and what it changes in the presets. A message is recognised here
// once; the MIDI callback sends the replies and hands the update to the message thread.
namespace EditorProtocol
{
struct Response
{
    SysexCodec::Kind kind = SysexCodec::Kind::ignored;
    /** Sent in this order, each only while an output port is open. */
    std::vector<SysexCodec::Bytes> replies;
    /** A ProbeReply: the connection is active once this many replies have gone out. */
    bool connects = false;
    std::size_t repliesBeforeConnecting = 0;
    /** The values a dump carries, for the preset store; empty when the message carries none. */
    std::vector<SysexCodec::ButtonValue> update;
};

Response respond(const std::uint8_t* data, std::size_t size);
} // namespace EditorProtocol
