// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetStore.h"

#include "DefaultDocument.h"
#include "PresetFile.h"
#include "SysexFile.h"

#include <algorithm>

namespace pentrix::core
{
using protocol::SysexCodec::numButtons;
using protocol::SysexCodec::numPresets;

// Preset n has bit n - 1, so preset 3 is 1 << 2 = 4. A number outside 1 to 9 gives the empty set
// instead of a shift out of range.
ChangedPresets ChangedPresets::only(int presetNumber)
{
    return presetNumber >= 1 && presetNumber <= numPresets ? ChangedPresets(1u << (presetNumber - 1))
                                                           : ChangedPresets();
}

// A number outside 1 to 9 is in no set, since only() gives it no bit.
bool ChangedPresets::contains(int presetNumber) const
{
    return (bits & only(presetNumber).bits) != 0;
}

// The lowest preset number in the set, or 0 when the set is empty.
int ChangedPresets::first() const
{
    for (int n = 1; n <= numPresets; ++n)
        if (contains(n))
            return n;
    return 0;
}

namespace
{
// Compares values, not texts or row order. A preset that just one side has counts as changed; one
// that neither has does not.
ChangedPresets differences(const juce::Array<Preset>& before, const juce::Array<Preset>& after)
{
    auto changed = ChangedPresets::none();
    for (int n = 1; n <= numPresets; ++n)
    {
        const bool inBefore = n <= before.size(), inAfter = n <= after.size();
        if (inBefore != inAfter ||
            (inBefore && !KeptWork::sameValues(before.getReference(n - 1), after.getReference(n - 1))))
            changed |= ChangedPresets::only(n);
    }
    return changed;
}

/** Button texts as the editor writes them: "1" to "10". */
const std::array<juce::String, numButtons>& numberedTexts()
{
    // Built once, on the first call, and alive until the program ends, so the reference can be
    // kept.
    static const auto texts = []
    {
        std::array<juce::String, numButtons> numbered;
        for (int k = 0; k < numButtons; ++k)
            numbered[static_cast<std::size_t>(k)] = juce::String(k + 1);
        return numbered;
    }();
    return texts;
}

ButtonTexts allNumbered()
{
    ButtonTexts texts;
    texts.fill(numberedTexts());
    return texts;
}

} // namespace

//==============================================================================
PresetStore::PresetStore()
{
    resetToDefaults();
}

void PresetStore::resetToDefaults()
{
    const auto& defaults = DefaultDocument::contents();
    presets = defaults.presets;
    // Both pointers share one table. That works because a table is not changed once shared:
    // shownTextsToWrite() and applyDump() put a changed copy in its place.
    startTexts = arrivedTexts = std::make_shared<const ButtonTexts>(defaults.buttonTexts);
    // Orders kept from sorting would not describe the new rows.
    viewOrders.clear();
    followWork(WorkChange::other);
}

void PresetStore::showPreset(int preset)
{
    // Any number is taken. Outside 1 to 9 no preset counts as shown, and then there are no rows,
    // an edit changes nothing and the texts are empty.
    currentPreset = preset;
}

bool PresetStore::isShownPreset() const
{
    return currentPreset >= 1 && currentPreset <= numPresets;
}

const std::array<juce::String, numButtons>& PresetStore::getShownTexts() const
{
    // Static, because a reference to it is returned when no preset is shown.
    static const std::array<juce::String, numButtons> none;
    const auto& texts = showingArrived ? *arrivedTexts : *startTexts;
    return isShownPreset() ? texts[static_cast<std::size_t>(currentPreset - 1)] : none;
}

// Gives the shown table a copy of its own before it is written. Undo snapshots hold the old table
// by pointer and would otherwise change with it. The member owns the copy, so the returned
// reference outlives this call.
ButtonTexts& PresetStore::shownTextsToWrite()
{
    auto& shared = showingArrived ? arrivedTexts : startTexts;
    auto copy = std::make_shared<ButtonTexts>(*shared);
    shared = copy;
    return *copy;
}

void PresetStore::notify(Change change)
{
    listeners.call([change](Listener& listener) { listener.presetsChanged(change); });
}

//==============================================================================
ChangedPresets PresetStore::edit(int rowNumber, Column column, int value)
{
    auto changed = ChangedPresets::none();
    // The row is a place in the table as sorted; this turns it into the button's place in the
    // record, or -1 when there is no such row.
    const int index = getButtonIndexForRow(rowNumber);
    if (index >= 0 && column != Column::button)
    {
        // Taken before the write, as it becomes the undo step.
        auto before = takeSnapshot();
        auto& button = presets.getReference(currentPreset - 1).buttons.getReference(index);
        // `field` is a pointer to a member, so this one line writes whichever value the column
        // stands for.
        button.*columnInfo(column).field = value;
        changed = differences(before.presets, presets);
        // Entering the value that was already there adds no undo step and so does not clear the
        // redo steps either.
        if (changed.any())
        {
            remember(std::move(before));
            followWork(WorkChange::edit);
        }
    }
    // Sent whether or not anything changed.
    notify(Change::edited);
    return changed;
}

ChangedPresets PresetStore::applyDump(const protocol::EditorProtocol::DumpUpdate& update)
{
    const auto& values = update.values;
    if (values.empty())
        return ChangedPresets::none();

    // The dump goes into a copy, so that the old and new records can be compared and the old ones
    // are still in place for the snapshot.
    auto records = presets;
    PresetDumps::storeValues(values, records);
    const auto changed = differences(presets, records);
    // The snapshot must be taken here, before the records are moved in and before the texts change
    // below.
    if (changed.any())
        remember(takeSnapshot());
    presets = std::move(records);

    // Presets that arrive show the editor's own Button texts; the first to arrive puts them on
    // all nine, whatever the defaults' texts were.
    if (showingArrived && !update.presets.all())
    {
        // A dump of preset 3 alone renumbers the texts of preset 3 and leaves the other eight. The
        // table is copied because snapshots may share the old one.
        auto texts = std::make_shared<ButtonTexts>(*arrivedTexts);
        for (std::size_t p = 0; p < update.presets.size(); ++p)
            if (update.presets[p])
                (*texts)[p] = numberedTexts();
        arrivedTexts = texts;
    }
    else
        arrivedTexts = std::make_shared<const ButtonTexts>(allNumbered());
    // Set after the branch above, which needs to know whether arrived presets were on show before
    // this dump.
    showingArrived = true;

    // Noted before followWork, so that the work is judged against what the module holds now.
    noteModuleValues(values);
    followWork(WorkChange::other);
    notify(Change::dumpArrived);
    return changed;
}

void PresetStore::noteModuleValues(const std::vector<protocol::SysexCodec::ButtonValue>& values)
{
    // A ConfigDump may skip buttons: only those it carried are known. What the module shows now
    // answers, either way, what was sent to it before.
    for (const auto& value : values)
    {
        // Preset index 2 and button index 3 go to slot 23. The stored number counts from 1, the
        // index from 0.
        holds.module[PresetDocument::buttonSlot(value.presetIndex, value.buttonIndex)] =
            ButtonMapping {value.buttonIndex + 1, value.ch, value.cc};
        // One carried button is enough to drop what was sent for its whole preset, after which
        // isSentUnconfirmed() is false for it.
        if (juce::isPositiveAndBelow(value.presetIndex, numPresets))
            sentValues[static_cast<std::size_t>(value.presetIndex)].reset();
    }
}

// Records what the module holds without touching the presets, the texts or the undo steps;
// applyDump() is the one that takes the values over.
void PresetStore::learnModuleHolds(const protocol::EditorProtocol::DumpUpdate& update)
{
    if (update.values.empty())
        return;
    noteModuleValues(update.values);
    followWork(WorkChange::holdsOnly);
    notify(Change::holdsChanged);
}

// The part that the loads share. It neither notifies nor calls followWork: a caller first brings
// `holds` up to date where its source is a file, then does both.
ChangedPresets PresetStore::replaceAll(juce::Array<Preset> values, const ButtonTexts& texts)
{
    auto before = takeSnapshot();
    presets = PresetDocument::withTenButtons(values);
    arrivedTexts = std::make_shared<const ButtonTexts>(texts);
    showingArrived = true;
    // The rows are new: an order kept for the ones before would not describe them.
    viewOrders.clear();

    const auto changed = differences(before.presets, presets);
    // Kept even when no value changed, unlike in edit(), because the texts on show may have.
    remember(std::move(before));
    return changed;
}

ChangedPresets PresetStore::load(const PresetDocument::FileContents& contents)
{
    const auto changed = replaceAll(contents.presets, contents.buttonTexts);
    // Marks the records as stored, after they were brought to ten buttons, so that they match what
    // the file is taken to hold.
    markSaved(presets);
    followWork(WorkChange::other);
    notify(Change::replaced);
    return changed;
}

// Nothing is marked as saved here: the values come from kept work, so whether they count as
// unsaved depends on what the file and the module were already known to hold.
ChangedPresets PresetStore::loadKept(const juce::Array<Preset>& kept)
{
    const auto changed = replaceAll(kept, allNumbered());
    followWork(WorkChange::other);
    notify(Change::replaced);
    return changed;
}

ChangedPresets PresetStore::loadDumps(const std::vector<protocol::EditorProtocol::DumpUpdate>& updates)
{
    // Starts from the present records, so a button that no update carries keeps its value. Updates
    // are applied in order, and a later one wins over an earlier one for the same button.
    auto records = presets;
    for (const auto& update : updates)
        PresetDumps::storeValues(update.values, records);

    const auto changed = replaceAll(records, allNumbered());
    // Only the buttons the file carried are in it.
    for (const auto& update : updates)
        for (const auto& value : update.values)
            holds.file[PresetDocument::buttonSlot(value.presetIndex, value.buttonIndex)] =
                ButtonMapping {value.buttonIndex + 1, value.ch, value.cc};
    // Runs after holds.file is filled in, so that what the file carried is already known as held.
    followWork(WorkChange::other);
    notify(Change::replaced);
    return changed;
}

ChangedPresets PresetStore::replaceShownPreset(const Preset& preset)
{
    auto changed = ChangedPresets::none();
    if (isShownPreset())
    {
        auto before = takeSnapshot();
        auto& record = presets.getReference(currentPreset - 1);
        for (int k = 0; k < numButtons; ++k)
        {
            // When the pasted preset is short, a default mapping stands in; the reference keeps
            // that temporary alive to the end of the pass.
            const auto& pasted = k < preset.buttons.size() ? preset.buttons.getReference(k) : ButtonMapping {};
            // The button is numbered by its place, whatever number the pasted one had. For an
            // index past the end, set() appends, so a short record grows to ten.
            record.buttons.set(k, {k + 1, pasted.ch, pasted.cc});
        }
        // Written through the copying accessor, so `before` keeps the old texts.
        shownTextsToWrite()[static_cast<std::size_t>(currentPreset - 1)] = numberedTexts();

        changed = differences(before.presets, presets);
        if (changed.any())
        {
            remember(std::move(before));
            followWork(WorkChange::edit);
        }
    }
    notify(Change::replaced);
    return changed;
}

// Takes the records that were written, not the present ones: an edit made after they were gathered
// still counts as unsaved.
void PresetStore::markSaved(const juce::Array<Preset>& written)
{
    for (int p = 0; p < juce::jmin(written.size(), numPresets); ++p)
    {
        const auto& buttons = written.getReference(p).buttons;
        // A button missing from the record counts as 0 and 0, which is also what a preset file
        // gets for it.
        for (int k = 0; k < numButtons; ++k)
            holds.file[PresetDocument::buttonSlot(p, k)] =
                k < buttons.size() ? buttons.getReference(k) : ButtonMapping {k + 1, 0, 0};
    }
    followWork(WorkChange::holdsOnly);
}

// Adds the notification that markSaved() leaves out; load() calls markSaved() directly because it
// sends its own.
void PresetStore::markSavedToFile(const juce::Array<Preset>& written)
{
    markSaved(written);
    notify(Change::holdsChanged);
}

juce::Result PresetStore::save(const juce::File& file, const juce::Array<Preset>& written)
{
    // Saving goes by the file's name, while loading goes by its content.
    const auto result = SysexFile::isSysexName(file)
                            ? SysexFile::write(written, file)
                            : PresetFile::write(*PresetDocument::createPresetFile(written), file);
    // After a failed write the presets go on counting as unsaved.
    if (result.wasOk())
        markSavedToFile(written);
    return result;
}

juce::Result PresetStore::load(const juce::File& file)
{
    // Before anything opens it: a named pipe would hold the window until something writes to it.
    if (const auto checked = PresetFile::checkIsRegularFile(file); checked.failed())
        return checked;

    // Told apart by what the file holds: a name says little about a file from elsewhere.
    if (SysexFile::holdsSysex(file))
    {
        // Set by read() when it gives no dumps, and passed on as the reason for the failure.
        juce::String reason;
        const auto dumps = SysexFile::read(file, reason);
        if (!dumps)
            return juce::Result::fail(reason);
        loadDumps(*dumps);
        return juce::Result::ok();
    }

    std::unique_ptr<juce::XmlElement> document;
    if (const auto result = PresetFile::read(file, document); result.failed())
        return result;
    // Nothing in the store has changed before this point, so a file that is refused leaves the
    // presets and the undo steps as they were.
    load(PresetDocument::readContents(*document));
    return juce::Result::ok();
}

void PresetStore::followWork(WorkChange change)
{
    // Once the presets left the work, or something else than the user's edits changed them (a
    // load, a dump, a restore, the first of a series of undos), the run before keeps its last state
    // and a new one starts. Edits back to what a file or the module holds are the one way a run
    // leaves the work and goes on: its set, no longer work, goes.
    const bool goesOn =
        workRun != 0 && (change == WorkChange::holdsOnly || change == WorkChange::edit ||
                         (change == WorkChange::historyStep && lastWorkChange == WorkChange::historyStep));
    // Say run 4 is under way. An edit back to the saved values leaves the number at 4, and the
    // next edit goes on as run 4. A save sets it to 0 instead, and the next edit starts run 5.
    if (!hasUnsavedPresets())
    {
        if (!(goesOn && change == WorkChange::edit))
            workRun = 0;
    }
    else if (!goesOn)
        workRun = ++lastWorkRun;

    // A change of holds is not recorded, so a save or a module report between two undos does not
    // split their series into two runs.
    if (change != WorkChange::holdsOnly)
        lastWorkChange = change;
}

//==============================================================================
juce::Result PresetStore::uploadPreset(int presetIndex, const Send& send)
{
    // An index with no record skips this check, and upload() then sends nothing. The result speaks
    // of the values: ok does not tell whether `send` took the dump.
    if (juce::isPositiveAndBelow(presetIndex, presets.size()))
        if (const auto outside =
                PresetDocument::findValueOutsideRange(presets.getReference(presetIndex), presetIndex + 1);
            outside.isNotEmpty())
            return juce::Result::fail(outside);
    upload(presetIndex, send);
    return juce::Result::ok();
}

juce::Result PresetStore::uploadAll(const Send& send)
{
    // All or none: a module left with some presets new and some old is worse than a clear refusal.
    if (const auto outside = PresetDocument::findValueOutsideRange(presets); outside.isNotEmpty())
        return juce::Result::fail(outside);
    // Starts after all nine presets passed the check above, so no value found in a later preset
    // can stop the series halfway.
    for (int presetIndex = 0; presetIndex < numPresets; ++presetIndex)
        upload(presetIndex, send);
    return juce::Result::ok();
}

std::optional<protocol::SysexCodec::Bytes> PresetStore::upload(int presetIndex, const Send& send)
{
    if (!juce::isPositiveAndBelow(presetIndex, juce::jmin(presets.size(), numPresets)))
        return std::nullopt;

    const auto& preset = presets.getReference(presetIndex);
    // A dump keeps seven bits of each value: the module would get, and be counted as holding,
    // another value than the one shown.
    if (PresetDocument::findValueOutsideRange(preset, presetIndex + 1).isNotEmpty())
        return std::nullopt;
    const auto dump = PresetDumps::encodePresetDump(preset, presetIndex);
    // Gone out is not held: the module may be stopped, reset or another device. Only its own dump
    // tells what it holds.
    if (send && send(dump))
    {
        // Keeps the values and not just a flag, so that isSentUnconfirmed() can tell whether the
        // preset was edited after it went out.
        sentValues[static_cast<std::size_t>(presetIndex)] = preset;
        notify(Change::holdsChanged);
    }
    // The bytes are returned even when `send` is empty or refuses them.
    return dump;
}

bool PresetStore::isSentUnconfirmed(int presetNumber) const
{
    // Also the range check: it is false for a number outside the presets, so the two lookups below
    // stay in range.
    if (!differsFromModule(presetNumber))
        return false;
    const auto& sent = sentValues[static_cast<std::size_t>(presetNumber - 1)];
    // An edit after sending makes this false; undoing that edit makes it true again.
    return sent.has_value() && KeptWork::sameValues(*sent, presets.getReference(presetNumber - 1));
}

bool PresetStore::differsFromModule(int presetNumber) const
{
    if (presetNumber < 1 || presetNumber > juce::jmin(presets.size(), numPresets))
        return false;

    const auto& buttons = presets.getReference(presetNumber - 1).buttons;
    // A button the module has not reported is unknown, not different, and is passed over. If only
    // button 4 is known, as channel 1 and CC 20, the preset differs when button 4 is anything else
    // or missing.
    for (int k = 0; k < numButtons; ++k)
        if (const auto& held = holds.module[PresetDocument::buttonSlot(presetNumber - 1, k)])
            if (k >= buttons.size() || buttons.getReference(k).ch != held->ch || buttons.getReference(k).cc != held->cc)
                return true;
    return false;
}

//==============================================================================
int PresetStore::getRowCount() const
{
    return isShownPreset() ? numButtons : 0;
}

int PresetStore::getButtonIndexForRow(int rowNumber) const
{
    if (!isShownPreset() || !juce::isPositiveAndBelow(rowNumber, numButtons))
        return -1;

    // Default and arrived presets keep separate orders, one for each preset. find() is used
    // because [] would add an entry, which a const method cannot do.
    const auto order = viewOrders.find({showingArrived, currentPreset});
    return order != viewOrders.end() ? order->second[static_cast<std::size_t>(rowNumber)] : rowNumber;
}

std::optional<ButtonMapping> PresetStore::getMappingForRow(int rowNumber) const
{
    const int index = getButtonIndexForRow(rowNumber);
    if (index < 0)
        return std::nullopt;
    return presets.getReference(currentPreset - 1).buttons.getReference(index);
}

juce::String PresetStore::getTextForRow(int rowNumber, Column column) const
{
    const int index = getButtonIndexForRow(rowNumber);
    if (index < 0)
        return {};
    // The button column shows the text table, not the number in the record, so a text taken from a
    // file appears as it was.
    if (column == Column::button)
        return getShownTexts()[static_cast<std::size_t>(index)];
    const auto& button = presets.getReference(currentPreset - 1).buttons.getReference(index);
    return juce::String(button.*columnInfo(column).field);
}

void PresetStore::sortRows(Column column, bool forwards)
{
    if (!isShownPreset())
        return;

    // Starts from the order on show, not from 1 to 10. Rows that tie keep their places, so sorting
    // by CC and then by channel leaves each channel's rows in CC order.
    std::array<int, numButtons> order {};
    std::array<juce::String, numButtons> texts;
    for (int row = 0; row < numButtons; ++row)
    {
        order[static_cast<std::size_t>(row)] = getButtonIndexForRow(row);
        texts[static_cast<std::size_t>(row)] = getTextForRow(row, column);
    }
    // The sort moves button indices, so the texts are filed by button: if row 0 shows button index
    // 7, its text goes to place 7.
    std::array<juce::String, numButtons> textOfButton;
    for (std::size_t row = 0; row < order.size(); ++row)
        textOfButton[static_cast<std::size_t>(order[row])] = texts[row];

    // Natural order, as the texts read: "9" before "10", "02" before "3".
    const int direction = forwards ? 1 : -1;
    // Turning the sign round, instead of reversing the result, keeps ties in their present order
    // in both directions.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b)
                     {
                         return direction * textOfButton[static_cast<std::size_t>(a)].compareNatural(
                                                textOfButton[static_cast<std::size_t>(b)]) <
                                0;
                     });
    // Only the view is sorted. The records stay in button order, which files and dumps rely on.
    viewOrders[{showingArrived, currentPreset}] = order;
}

//==============================================================================
PresetStore::Snapshot PresetStore::takeSnapshot() const
{
    // The records are copied, the two text tables are shared by pointer. The shown preset, the row
    // orders and what file and module hold are not part of a step.
    return {presets, startTexts, arrivedTexts, showingArrived};
}

ChangedPresets PresetStore::restore(const Snapshot& snapshot)
{
    // Compared before the records are overwritten.
    const auto changed = differences(presets, snapshot.presets);
    presets = snapshot.presets;
    startTexts = snapshot.startTexts;
    arrivedTexts = snapshot.arrivedTexts;
    showingArrived = snapshot.showingArrived;
    // With 0 or less shown, preset 1 comes up after the restore; any other choice stays.
    currentPreset = juce::jmax(1, currentPreset);
    return changed;
}

void PresetStore::remember(Snapshot before)
{
    undoSteps.push_back(std::move(before));
    // Beyond the limit the oldest step is dropped.
    if ((int)undoSteps.size() > historyLimit)
        undoSteps.pop_front();
    // The redo steps led on from a state that this new change has replaced.
    redoSteps.clear();
}

ChangedPresets PresetStore::step(std::deque<Snapshot>& from, std::deque<Snapshot>& to)
{
    if (from.empty())
        return ChangedPresets::none();

    // The present state goes to the other side before restore() overwrites it, which is what makes
    // the step reversible. One snapshot enters as one leaves, so both sides together do not grow.
    to.push_back(takeSnapshot());
    const auto changed = restore(from.back());
    // Removed after restore(), which reads it by reference.
    from.pop_back();
    followWork(WorkChange::historyStep);
    return changed;
}

ChangedPresets PresetStore::undo()
{
    const auto changed = step(undoSteps, redoSteps);
    // Listeners are told even when there was nothing to undo.
    notify(Change::replaced);
    return changed;
}

ChangedPresets PresetStore::redo()
{
    const auto changed = step(redoSteps, undoSteps);
    notify(Change::replaced);
    return changed;
}
} // namespace pentrix::core
