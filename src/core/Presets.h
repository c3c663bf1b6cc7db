// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetCounts.h"

#include <juce_core/juce_core.h>

#include <array>

namespace pentrix::core
{
// One button's mapping: the channel as the user sees it (1-16) and the CC number (1-127).
struct ButtonMapping
{
    int buttonNumber = 0;
    int ch = 0;
    int cc = 0;
};

// One preset's buttons in button order; the editor's presets have ten each.
struct Preset
{
    juce::Array<ButtonMapping> buttons;
};

inline bool operator==(const ButtonMapping& a, const ButtonMapping& b)
{
    return a.buttonNumber == b.buttonNumber && a.ch == b.ch && a.cc == b.cc;
}

/** What the Button column shows for each button of the nine presets, preset by preset. */
using ButtonTexts =
    std::array<std::array<juce::String, protocol::SysexCodec::numButtons>, protocol::SysexCodec::numPresets>;
} // namespace pentrix::core
