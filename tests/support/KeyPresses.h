// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PanelRig.h"

/** Ctrl (the command key) with a letter, and Shift too if asked. */
inline juce::KeyPress ctrl(char key, bool shift = false)
{
    return juce::KeyPress(
        key, juce::ModifierKeys(juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0)),
        0);
}

/** A key as the window system delivers it: to the control with the focus, or to the panel; then
    the rig settles. */
inline void press(PanelRig& rig, const juce::KeyPress& key)
{
    ASSERT_NE(rig.panel->getPeer(), nullptr);
    rig.panel->getPeer()->handleKeyPress(key);
    EXPECT_TRUE(rig.settle());
}
