// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// One button's mapping: the channel as the user sees it (1-16) and the CC number (1-127).
struct ModuleButton
{
    int buttonNumber = 0;
    int ch = 0;
    int cc = 0;
};

class Preset
{
public:
    Preset() = default;
    Preset(const Preset&) = default;
    Preset& operator=(const Preset&) = default;
    ~Preset();

    void clear();

    int presetNumber = 0;
    juce::Array<ModuleButton> buttons;
};

inline bool operator==(const ModuleButton& a, const ModuleButton& b)
{
    return a.buttonNumber == b.buttonNumber && a.ch == b.ch && a.cc == b.cc;
}
