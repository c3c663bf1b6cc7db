// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetStore.h"

#include "DefaultDocument.h"
#include "PresetDocument.h"

#include <algorithm>
#include <vector>

ChangedPresets ChangedPresets::only(int presetNumber)
{
    return juce::isPositiveAndNotGreaterThan(presetNumber, SysexCodec::numPresets)
               ? ChangedPresets(1u << (presetNumber - 1))
               : ChangedPresets();
}

bool ChangedPresets::contains(int presetNumber) const
{
    return (bits & only(presetNumber).bits) != 0;
}

int ChangedPresets::first() const
{
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        if (contains(n))
            return n;
    return 0;
}

namespace
{
ChangedPresets differences(const juce::Array<Preset>& before, const juce::Array<Preset>& after)
{
    auto changed = ChangedPresets::none();
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        const bool inBefore = n <= before.size(), inAfter = n <= after.size();
        if (inBefore != inAfter ||
            (inBefore && !KeptWork::sameValues(before.getReference(n - 1), after.getReference(n - 1))))
            changed |= ChangedPresets::only(n);
    }
    return changed;
}

std::shared_ptr<const juce::XmlElement> copyOf(const std::unique_ptr<juce::XmlElement>& document)
{
    return document != nullptr ? std::make_shared<const juce::XmlElement>(*document) : nullptr;
}

std::unique_ptr<juce::XmlElement> copyOf(const std::shared_ptr<const juce::XmlElement>& document)
{
    return document != nullptr ? std::make_unique<juce::XmlElement>(*document) : nullptr;
}
} // namespace

//==============================================================================
PresetStore::PresetStore()
{
    resetToDefaults();
}

void PresetStore::resetToDefaults()
{
    defaultDocument = DefaultDocument::parse();
    // The master document starts as its own copy of the defaults; copying beats parsing again.
    masterDocument = std::make_unique<juce::XmlElement>(*defaultDocument);
    defaultCopy = masterCopy = nullptr;
    tableColumns = defaultDocument->getChildByName("COLUMNS");
    showRows(PresetDocument::findPreset(defaultDocument.get(), 1));
    readRecordsFromMaster();
    followWork(WorkChange::other);
}

void PresetStore::showPreset(int preset)
{
    if (showingMaster)
        showMasterPreset();
    else
        showRows(PresetDocument::findPreset(defaultDocument.get(), preset));
}

void PresetStore::readRecordsFromMaster()
{
    // A document was replaced: orders kept for its elements would describe elements that are gone.
    viewOrders.clear();
    presets = PresetDocument::readPresets(*masterDocument);
}

void PresetStore::showMasterPreset()
{
    currentPreset = juce::jmax(1, currentPreset);
    // A document without the shown preset leaves the table empty rather than reading nothing.
    showRows(PresetDocument::findPreset(masterDocument.get(), currentPreset));
}

void PresetStore::writeRecordsToMaster()
{
    PresetDocument::writePresets(*masterDocument, presets);
    masterCopy = nullptr;
    switchToMaster();
}

void PresetStore::writeRecordToMaster(int presetNumber)
{
    // Leaving the default view: edits made there live in the records, so bring the whole
    // master document in step, not just the preset that arrived.
    if (!showingMaster)
        PresetDocument::writePresets(*masterDocument, presets);
    else if (auto* element = PresetDocument::findPreset(masterDocument.get(), presetNumber))
        if (juce::isPositiveAndBelow(presetNumber - 1, presets.size()))
            PresetDocument::writePreset(*element, presets.getReference(presetNumber - 1));

    masterCopy = nullptr;
    switchToMaster();
}

void PresetStore::switchToMaster()
{
    currentPreset = juce::jmax(1, currentPreset);
    showingMaster = true;
    showRows(PresetDocument::findPreset(masterDocument.get(), currentPreset));
}

void PresetStore::showRows(juce::XmlElement* rows)
{
    presetRows = rows;
    rowCount = rows != nullptr ? rows->getNumChildElements() : 0;
}

//==============================================================================
ChangedPresets PresetStore::edit(int rowNumber, const juce::Identifier& attribute, int ButtonMapping::*field, int value)
{
    const int index = getChildIndexForRow(rowNumber);
    if (index < 0)
        return ChangedPresets::none();

    auto* item = presetRows->getChildElement(index);
    const bool elementChanges = item->getStringAttribute(attribute) != juce::String(value);
    auto before = takeSnapshot();
    item->setAttribute(attribute, value);
    defaultCopy = masterCopy = nullptr;

    auto changed = ChangedPresets::none();
    if (!presets.isEmpty())
    {
        currentPreset = juce::jmax(1, currentPreset);

        // The record of the button the row shows: same position as its element.
        if (juce::isPositiveAndBelow(currentPreset - 1, presets.size()))
        {
            auto& buttons = presets.getReference(currentPreset - 1).buttons;
            if (juce::isPositiveAndBelow(index, buttons.size()))
                buttons.getReference(index).*field = value;
        }
        changed = differences(before.presets, presets);
    }

    if (elementChanges || changed.any())
        remember(std::move(before));
    if (changed.any())
        followWork(WorkChange::edit);
    return changed;
}

ChangedPresets PresetStore::applyDump(const EditorProtocol::DumpUpdate& update)
{
    const auto& values = update.values;
    const bool onePreset = update.presetIndex() >= 0;
    if (values.empty())
        return ChangedPresets::none();

    auto records = presets;
    PresetDumps::storeValues(values, records);
    const auto changed = differences(presets, records);

    // The documents are still as they were: only a dump that changes a value is a step.
    if (changed.any())
        remember(takeSnapshot());

    presets = std::move(records);
    const int presetNumber = values.front().presetIndex + 1;
    if (onePreset)
        writeRecordToMaster(presetNumber);
    else
        writeRecordsToMaster();

    // A ConfigDump may skip buttons: only those it carried are known.
    for (const auto& value : values)
        holds.module[PresetDocument::buttonSlot(value.presetIndex, value.buttonIndex)] =
            ButtonMapping {value.buttonIndex + 1, value.ch, value.cc};

    followWork(WorkChange::other);
    return changed;
}

ChangedPresets PresetStore::load(std::unique_ptr<juce::XmlElement> document)
{
    jassert(document != nullptr);
    // Each undo step copies the document: a file padded to the limit would cost its size each time.
    const auto changed = replaceMasterDocument(PresetDocument::keepWhatIsUsed(*document));
    markSavedToFile();
    followWork(WorkChange::other);
    return changed;
}

ChangedPresets PresetStore::loadKept(const juce::Array<Preset>& kept)
{
    const auto changed = replaceMasterDocument(PresetDocument::createPresetFile(kept));
    followWork(WorkChange::other);
    return changed;
}

ChangedPresets PresetStore::loadDumps(const std::vector<EditorProtocol::DumpUpdate>& updates)
{
    auto records = presets;
    for (const auto& update : updates)
        PresetDumps::storeValues(update.values, records);

    const auto changed = replaceMasterDocument(PresetDocument::createPresetFile(records));
    // Only the buttons the file carried are in it.
    for (const auto& update : updates)
        for (const auto& value : update.values)
            holds.file[PresetDocument::buttonSlot(value.presetIndex, value.buttonIndex)] =
                ButtonMapping {value.buttonIndex + 1, value.ch, value.cc};
    followWork(WorkChange::other);
    return changed;
}

ChangedPresets PresetStore::replaceShownPreset(const Preset& preset)
{
    if (presetRows == nullptr || !juce::isPositiveAndBelow(currentPreset - 1, presets.size()))
        return ChangedPresets::none();

    auto before = takeSnapshot();
    auto& record = presets.getReference(currentPreset - 1);
    record.buttons = preset.buttons;
    for (int k = 0; k < record.buttons.size(); ++k)
        record.buttons.getReference(k).buttonNumber = k + 1;
    PresetDocument::writePreset(*presetRows, record);
    defaultCopy = masterCopy = nullptr;

    const auto changed = differences(before.presets, presets);
    if (changed.any())
    {
        remember(std::move(before));
        followWork(WorkChange::edit);
    }
    return changed;
}

void PresetStore::markSavedToFile(const juce::Array<Preset>& written)
{
    for (int p = 0; p < juce::jmin(written.size(), SysexCodec::numPresets); ++p)
    {
        const auto& buttons = written.getReference(p).buttons;
        for (int k = 0; k < SysexCodec::numButtons; ++k)
            holds.file[PresetDocument::buttonSlot(p, k)] =
                k < buttons.size() ? buttons.getReference(k) : ButtonMapping {k + 1, 0, 0};
    }
    followWork(WorkChange::holdsOnly);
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
    if (!hasUnsavedPresets())
    {
        if (!(goesOn && change == WorkChange::edit))
            workRun = 0;
    }
    else if (!goesOn)
        workRun = ++lastWorkRun;

    if (change != WorkChange::holdsOnly)
        lastWorkChange = change;
}

ChangedPresets PresetStore::replaceMasterDocument(std::unique_ptr<juce::XmlElement> document)
{
    auto before = takeSnapshot();

    masterDocument = std::move(document);
    masterCopy = nullptr;
    // Records first: the view orders of the elements just freed must go before any is shown.
    readRecordsFromMaster();
    showMasterPreset();
    showingMaster = true;

    const auto changed = differences(before.presets, presets);
    remember(std::move(before));
    return changed;
}

std::unique_ptr<juce::XmlElement> PresetStore::createFileDocument() const
{
    return PresetDocument::createPresetFile(presets);
}

std::optional<SysexCodec::Bytes> PresetStore::upload(int presetIndex,
                                                     const std::function<bool(const SysexCodec::Bytes&)>& send)
{
    if (!juce::isPositiveAndBelow(presetIndex, juce::jmin(presets.size(), SysexCodec::numPresets)))
        return std::nullopt;

    const auto& preset = presets.getReference(presetIndex);
    // A dump keeps seven bits of each value: the module would get, and be counted as holding,
    // another value than the one shown.
    if (PresetDocument::findValueOutsideRange(preset, presetIndex + 1).isNotEmpty())
        return std::nullopt;
    const auto dump = PresetDumps::encodePresetDump(preset, presetIndex);
    if (!send || send(dump))
        for (int k = 0; k < SysexCodec::numButtons; ++k)
            holds.module[PresetDocument::buttonSlot(presetIndex, k)] =
                k < preset.buttons.size() ? preset.buttons.getReference(k) : ButtonMapping {k + 1, 0, 0};
    followWork(WorkChange::holdsOnly);
    return dump;
}

bool PresetStore::differsFromModule(int presetNumber) const
{
    if (!juce::isPositiveAndNotGreaterThan(presetNumber, juce::jmin(presets.size(), SysexCodec::numPresets)))
        return false;

    const auto& buttons = presets.getReference(presetNumber - 1).buttons;
    for (int k = 0; k < SysexCodec::numButtons; ++k)
        if (const auto& held = holds.module[PresetDocument::buttonSlot(presetNumber - 1, k)])
            if (k >= buttons.size() || buttons.getReference(k).ch != held->ch || buttons.getReference(k).cc != held->cc)
                return true;
    return false;
}

//==============================================================================
std::pair<bool, juce::String> PresetStore::shownKey() const
{
    return {showingMaster, presetRows != nullptr ? presetRows->getTagName() : juce::String()};
}

int PresetStore::getChildIndexForRow(int rowNumber) const
{
    if (presetRows == nullptr || !juce::isPositiveAndBelow(rowNumber, rowCount))
        return -1;

    // Counted when the element was shown: counting here would make a sort quadratic in the rows.
    const int numChildren = rowCount;
    int index = rowNumber;

    // An order kept for a different number of children no longer describes this element.
    const auto order = viewOrders.find(shownKey());
    if (order != viewOrders.end() && order->second.size() == numChildren)
        index = order->second[rowNumber];

    return juce::isPositiveAndBelow(index, numChildren) ? index : -1;
}

const juce::XmlElement* PresetStore::getItemForRow(int rowNumber) const
{
    const int index = getChildIndexForRow(rowNumber);
    return index >= 0 ? presetRows->getChildElement(index) : nullptr;
}

bool PresetStore::sortRows(const Comparison& compare)
{
    if (presetRows == nullptr)
        return false;

    std::vector<const juce::XmlElement*> children;
    for (auto* child : presetRows->getChildIterator())
        children.push_back(child);

    juce::Array<int> order;
    for (int row = 0; row < rowCount; ++row)
        order.add(getChildIndexForRow(row));

    // Rows that name no child (a count out of step with the element) cannot be ordered.
    if (order.contains(-1) || order.size() != (int)children.size())
        return false;

    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(children[(size_t)a], children[(size_t)b]) < 0; });

    viewOrders[shownKey()] = order;
    return true;
}

//==============================================================================
PresetStore::Snapshot PresetStore::takeSnapshot() const
{
    // A document unchanged since the last snapshot shares that snapshot's copy.
    if (defaultCopy == nullptr)
        defaultCopy = copyOf(defaultDocument);
    if (masterCopy == nullptr)
        masterCopy = copyOf(masterDocument);
    return {presets, defaultCopy, masterCopy, showingMaster};
}

ChangedPresets PresetStore::restore(const Snapshot& snapshot)
{
    const auto changed = differences(presets, snapshot.presets);

    presets = snapshot.presets;
    defaultDocument = copyOf(snapshot.defaultDocument);
    masterDocument = copyOf(snapshot.masterDocument);
    defaultCopy = snapshot.defaultDocument;
    masterCopy = snapshot.masterDocument;
    showingMaster = snapshot.showingMaster;
    tableColumns = defaultDocument != nullptr ? defaultDocument->getChildByName("COLUMNS") : nullptr;

    currentPreset = juce::jmax(1, currentPreset);
    showRows(PresetDocument::findPreset(showingMaster ? masterDocument.get() : defaultDocument.get(), currentPreset));
    return changed;
}

void PresetStore::remember(Snapshot before)
{
    undoSteps.push_back(std::move(before));
    if ((int)undoSteps.size() > historyLimit)
        undoSteps.pop_front();
    redoSteps.clear();
}

ChangedPresets PresetStore::step(std::deque<Snapshot>& from, std::deque<Snapshot>& to)
{
    if (from.empty())
        return ChangedPresets::none();

    to.push_back(takeSnapshot());
    const auto changed = restore(from.back());
    from.pop_back();
    followWork(WorkChange::historyStep);
    return changed;
}

ChangedPresets PresetStore::undo()
{
    return step(undoSteps, redoSteps);
}

ChangedPresets PresetStore::redo()
{
    return step(redoSteps, undoSteps);
}
