// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PanelNotice.h"
#include "PresetStore.h"

namespace pentrix::app
{
/** Ctrl+C copies the shown preset to the system clipboard as the text of its preset element;
    Ctrl+V pastes such a text over the shown preset, as one undo step that sends nothing. Anything
    else on the clipboard changes nothing and a notice says why. */
class PresetClipboard
{
public:
    PresetClipboard(core::PresetStore& storeToUse, PanelNotice& noticeToUse) : store(storeToUse), notice(noticeToUse) {}

    /** True when the key was one of the two. */
    bool keyPressed(const juce::KeyPress& key);
    void copy();
    void paste();

private:
    core::PresetStore& store;
    PanelNotice& notice;
};
} // namespace pentrix::app
