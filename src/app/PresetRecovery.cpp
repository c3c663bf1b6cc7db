// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetRecovery.h"

namespace pentrix::app
{
PresetRecovery::PresetRecovery(juce::Component& panelToUse, core::PresetStore& storeToUse, PanelNotice& noticeToUse,
                               const juce::File& folderToUse, int delay, bool startNow)
    : panel(panelToUse), store(storeToUse), notice(noticeToUse), folder(folderToUse), delayMillis(delay)
{
    panel.addMouseListener(this, true);
    store.addListener(this);
    if (startNow)
        start();
}

PresetRecovery::~PresetRecovery()
{
    store.removeListener(this);
    // Work done before the keeper started is written all the same.
    if (changedBeforeStart)
        start();
    keeper = nullptr;
    cancelPendingUpdate();
    panel.removeMouseListener(this);
}

juce::KeyPress PresetRecovery::restoreKey()
{
    return juce::KeyPress('o', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

juce::KeyPress PresetRecovery::dropKey()
{
    // Not Delete: the table takes Delete and Backspace for itself while a row is selected.
    return juce::KeyPress('d', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

void PresetRecovery::start()
{
    if (keeper != nullptr)
        return;
    keeper = std::make_unique<core::KeptWork::Keeper>(folder.getChildFile("kept"), folder.getChildFile("recovery.xml"),
                                                      delayMillis, [this] { triggerAsyncUpdate(); });
    if (std::exchange(changedBeforeStart, false))
        storeChanged();
}

core::KeptWork::Keeper& PresetRecovery::started()
{
    start();
    return *keeper;
}

void PresetRecovery::storeChanged()
{
    if (keeper == nullptr)
    {
        changedBeforeStart = true;
        return;
    }
    keeper->presetsChanged(store.getWorkRun(), store.getPresets(), store.getHolds(), bringingBack);
}

bool PresetRecovery::keyPressed(const juce::KeyPress& key)
{
    if (key == dropKey())
    {
        // Told whenever something was kept, this session's own sets too: a drop cannot be undone.
        const bool anyKept = !offered.empty() || !started().getKeptSets().empty();
        keeper->dropAllBut(store.getWorkRun());
        if (anyKept)
            notice.show("The kept presets were dropped.", 4000);
        offered.clear();
        nextOffered = 0;
        return true;
    }
    if (!(key == restoreKey()))
        return false;

    if (nextOffered < offered.size())
    {
        notice.hide();
        const auto& set = offered[nextOffered++];
        // The run this starts goes on under the set's id: the set becomes this session's work.
        bringingBack = set.id;
        store.loadKept(set.presets);
        bringingBack = {};
        if (const auto older = offered.size() - nextOffered; older > 0)
            notice.show("Presets kept " + juce::Time(set.time).toString(true, true, false) +
                            " are back: Ctrl+Shift+O brings the next older (" + juce::String((int)older) + " more).",
                        noticeMillis);
    }
    return true;
}

void PresetRecovery::handleAsyncUpdate()
{
    offered = started().takeLeftovers();
    nextOffered = 0;
    if (offered.size() == 1)
        notice.show("Presets from the last session, never saved, were kept: Ctrl+Shift+O brings them back, "
                    "Ctrl+Shift+D drops them.",
                    noticeMillis);
    else if (offered.size() > 1)
        notice.show("Presets from earlier sessions, never saved, were kept (" + juce::String((int)offered.size()) +
                        " sets): Ctrl+Shift+O brings back the newest, again the next older; Ctrl+Shift+D "
                        "drops them.",
                    noticeMillis);
}

void PresetRecovery::mouseDown(const juce::MouseEvent&)
{
    if (!offered.empty())
        notice.hide();
}
} // namespace pentrix::app
