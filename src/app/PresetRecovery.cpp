// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetRecovery.h"

#include "CommandRegistry.h"

namespace pentrix::app
{
namespace
{
// Links the store, the keeper of unsaved work and the panel's notice. Store changes go to the
// keeper, whose callback triggers an asynchronous update; handleAsyncUpdate() then collects the
// sets kept earlier, the status and the outcome of a drop on the message thread. The restore key
// walks through `offered` by `nextOffered`, while the drop key asks the keeper and learns the
// result in a later update. A deletion for good takes a second press, tracked by
// `confirmingDelete`.
juce::String restoreKeyName()
{
    return CommandRegistry::keyName(CommandId::restoreKept);
}
juce::String dropKeyName()
{
    return CommandRegistry::keyName(CommandId::dropKept);
}
} // namespace

PresetRecovery::PresetRecovery(juce::Component& panelToUse, core::PresetStore& storeToUse, PanelNotice& noticeToUse,
                               const juce::File& folderToUse, int delay, bool startNow)
    : panel(panelToUse), store(storeToUse), notice(noticeToUse), folder(folderToUse), delayMillis(delay)
{
    // `true` includes clicks on the panel's nested children.
    panel.addMouseListener(this, true);
    store.addListener(this);
    if (startNow)
        start();
}

PresetRecovery::~PresetRecovery()
{
    // Detached first, so that no store change arrives while the keeper is being taken down.
    store.removeListener(this);
    // Work done before the keeper started is written all the same.
    if (changedBeforeStart)
        start();
    // Destroyed before the update is cancelled, since its callback can ask for another until it is
    // gone.
    keeper = nullptr;
    cancelPendingUpdate();
    panel.removeMouseListener(this);
}

void PresetRecovery::start()
{
    if (keeper != nullptr)
        return;
    keeper = std::make_unique<core::KeptWork::Keeper>(folder.getChildFile("kept"), folder.getChildFile("recovery.xml"),
                                                      delayMillis, [this] { triggerAsyncUpdate(); });
    // The keeper exists by now, so this call gets through to it instead of setting the flag again.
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
    // `bringingBack` is empty except while keyPressed() loads a kept set.
    keeper->presetsChanged(store.getWorkRun(), store.getPresets(), store.getHolds(), bringingBack);
}

// Both keys count as handled even when there is nothing to restore or drop. A non-empty `offered`
// implies that the keeper runs, as it is filled from the keeper; otherwise started() makes sure of
// it.
bool PresetRecovery::keyPressed(const juce::KeyPress& key)
{
    // Not Delete for the drop: the table takes Delete and Backspace for itself while a row is selected.
    if (CommandRegistry::isKeyOf(CommandId::dropKept, key))
    {
        // What happened is told once the keeper has done it.
        if (!offered.empty() || !started().getKeptSets().empty())
            keeper->dropAllBut(store.getWorkRun(), std::exchange(confirmingDelete, false));
        return true;
    }
    if (!CommandRegistry::isKeyOf(CommandId::restoreKept, key))
        return false;
    // Choosing to restore withdraws a pending confirmation, so the next drop key does not delete
    // for good.
    confirmingDelete = false;

    // With three sets, the first press loads index 0 and reports 2 more, the second reports 1, and
    // the third loads the last without a notice.
    if (nextOffered < offered.size())
    {
        notice.hide();
        const auto& set = offered[nextOffered++];
        // The run this starts goes on under the set's id: the set becomes this session's work.
        bringingBack = set.id;
        store.loadKept(set.presets);
        // Cleared at once, so that later changes are not passed on under this set's id.
        bringingBack = {};
        if (const auto older = offered.size() - nextOffered; older > 0)
            notice.show("Presets kept " + juce::Time(set.time).toString(true, true, false) + " are back: " +
                            restoreKeyName() + " brings the next older (" + juce::String((int)older) + " more).",
                        noticeMillis);
    }
    return true;
}

void PresetRecovery::handleAsyncUpdate()
{
    auto& kept = started();
    // Updates come for other reasons too, so the leftovers are taken and offered just once, when
    // they have been read.
    if (!leftoversTaken && kept.hasReadLeftovers())
    {
        leftoversTaken = true;
        offered = kept.takeLeftovers();
        nextOffered = 0;
        offerLeftovers();
    }
    showStatus(kept.getStatus());
    if (const auto outcome = kept.takeDropOutcome())
        showDrop(*outcome);
}

void PresetRecovery::offerLeftovers()
{
    if (offered.size() == 1)
        notice.show("Presets from the last session, never saved, were kept: " + restoreKeyName() +
                        " brings them back, " + dropKeyName() + " drops them.",
                    noticeMillis);
    else if (offered.size() > 1)
        notice.show("Presets from earlier sessions, never saved, were kept (" + juce::String((int)offered.size()) +
                        " sets): " + restoreKeyName() + " brings back the newest, again the next older; " +
                        dropKeyName() + " drops them.",
                    noticeMillis);
}

// Joins all current conditions into one standing text. Calling it at every update is harmless, as
// setStanding() ignores an unchanged text.
void PresetRecovery::showStatus(const core::KeptWork::Keeper::Status& status)
{
    juce::StringArray lines;
    if (status.notKept.isNotEmpty())
        lines.add("Work is not being kept in \"" + keeper->getFolder().getFullPathName() + "\": " + status.notKept +
                  " Trying again every few seconds.");
    if (status.atLimit)
        lines.add("The kept work in \"" + keeper->getFolder().getFullPathName() + "\" has reached " +
                  juce::String((int)(core::KeptWork::maxKeptBytes / (1024 * 1024))) +
                  " MB: older states of this session's work are thinned out. " + dropKeyName() +
                  " moves the kept presets to the trash.");
    lines.addArray(status.problems);
    if (lines.isEmpty())
        notice.clearStanding();
    else
        notice.setStanding(lines.joinIntoString(" "));
}

void PresetRecovery::showDrop(const core::KeptWork::Keeper::DropOutcome& outcome)
{
    using Kind = core::KeptWork::Keeper::DropOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::trashed:
        case Kind::deleted:
            // The sets are gone from disk, so the restore key must no longer offer them.
            offered.clear();
            nextOffered = 0;
            notice.show(outcome.kind == Kind::deleted
                            ? juce::String("The kept presets were deleted.")
                            : "The kept presets were moved to the trash (" + core::DurableFiles::trashName() + ").",
                        dropNoticeMillis);
            break;
        case Kind::noTrash:
            // Holds until the next drop key uses it up, or a click or the restore key withdraws
            // it.
            confirmingDelete = true;
            notice.show("There is no trash to move the kept presets to: " + dropKeyName() +
                            " again deletes them for good.",
                        dropNoticeMillis);
            break;
        case Kind::failed:
            // `offered` is kept, so the sets can still be restored or the drop tried again.
            notice.show("The kept presets were not dropped: " + outcome.reason, dropNoticeMillis);
            break;
    }
}

void PresetRecovery::mouseDown(const juce::MouseEvent&)
{
    // A click means the user has moved on, so a later drop key starts over. The sets stay in
    // `offered` and the keys still work after the notice goes.
    confirmingDelete = false;
    if (!offered.empty())
        notice.hide();
}
} // namespace pentrix::app
