// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The handshake's fixed bytes, shared by the editor and the module firmware. 0x7D is the
// SysEx identifier for non-commercial use; 0x50 is 'P' for Pentrix.
namespace pentrix::protocol::HandshakeBytes
{
constexpr std::array<std::uint8_t, 3> probe {0x7D, 0x50, 0x3F};                  // "P?"
constexpr std::array<std::uint8_t, 5> probeReply {0x7D, 0x50, 0x52, 0x01, 0x00}; // "PR", version 1.0
constexpr std::array<std::uint8_t, 3> probeAck {0x7D, 0x50, 0x21};               // "P!"
} // namespace pentrix::protocol::HandshakeBytes
