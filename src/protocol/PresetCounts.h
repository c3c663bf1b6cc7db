// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every message, file and view of the presets is sized by: the module keeps nine presets of
// ten buttons.
namespace pentrix::protocol::SysexCodec
{
constexpr int numPresets = 9;
constexpr int numButtons = 10;
/** Every button of every preset: one channel and CC each. */
constexpr int numMappings = numPresets * numButtons;
} // namespace pentrix::protocol::SysexCodec
