// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KeptWork.h"
#include "PresetDumps.h"
#include "Presets.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

/** The presets a change touched: bit p for preset p + 1. */
class ChangedPresets
{
public:
    static ChangedPresets none() { return ChangedPresets(); }
    static ChangedPresets all() { return ChangedPresets(0x1ff); }
    static ChangedPresets only(int presetNumber);

    bool any() const { return bits != 0; }
    bool contains(int presetNumber) const;
    /** The lowest preset number touched, or 0. */
    int first() const;
    ChangedPresets& operator|=(ChangedPresets other)
    {
        bits |= other.bits;
        return *this;
    }
    bool operator==(ChangedPresets other) const { return bits == other.bits; }

private:
    explicit ChangedPresets(unsigned bitsToUse = 0) : bits(bitsToUse) {}
    unsigned bits = 0;
};

// The nine presets as records and as the default and master documents kept in step with them,
// which element the table shows and in which order, what the module and the files were last known
// to hold, whether the presets are the user's work, and the history of changes to the values.
// Message thread only; no component code.
class PresetStore
{
public:
    /** Everything one undo step brings back. */
    struct Snapshot
    {
        juce::Array<Preset> presets;
        std::shared_ptr<const juce::XmlElement> defaultDocument, masterDocument;
        bool showingMaster = false;
    };

    static constexpr int historyLimit = 100;

    PresetStore();

    /** Both documents anew from the embedded one, the rows on its PRESET1, the records rebuilt;
        the current preset and the view are left alone. */
    void resetToDefaults();
    /** The preset the rows go by from the next time they move; nothing moves now. */
    void choosePreset(int preset) { currentPreset = preset; }
    /** Points the rows at a preset of the document the view shows; the master view goes by the
        current preset. */
    void showPreset(int preset);
    /** The records rebuilt from the master document. */
    void readRecordsFromMaster();
    /** Points the rows at the current preset of the master document, when it has one. */
    void showMasterPreset();
    /** All records into the master document, which the rows then show. */
    void writeRecordsToMaster();
    /** One preset's record into the master document, which the rows then show; coming from the
        default view, all records go, since edits made there live only in the records. */
    void writeRecordToMaster(int presetNumber);

    /** A cell edit: the row's element and the current preset's record of its button. */
    ChangedPresets edit(int rowNumber, const juce::Identifier& attribute, int ButtonMapping::*field, int value);
    /** A dump the module sent; anything else changes nothing. The module holds the buttons it sent. */
    ChangedPresets applyDump(const EditorProtocol::DumpUpdate& update);
    /** A preset file's document, already checked, becomes the master document; only what the
        editor reads of it is kept. */
    ChangedPresets load(std::unique_ptr<juce::XmlElement> document);
    /** A SysEx file's dumps, in order, as one step; the module is not told and holds nothing new. */
    ChangedPresets loadDumps(const std::vector<EditorProtocol::DumpUpdate>& updates);
    /** Presets kept from an earlier run, as one step, like a file that was never saved. */
    ChangedPresets loadKept(const juce::Array<Preset>& kept);
    /** The shown preset's values replaced by another's, as one step when a value changes. */
    ChangedPresets replaceShownPreset(const Preset& preset);
    /** The presets are in a file now: they were saved to it or loaded from it. */
    void markSavedToFile() { markSavedToFile(presets); }
    /** These presets, which may be older than the store's, are in a file now. */
    void markSavedToFile(const juce::Array<Preset>& written);
    /** False while the presets are the defaults or, button by button, what the module last had or
        what the file last written or read holds: there is nothing to lose then. */
    bool hasUnsavedPresets() const { return holds.isWork(presets); }
    /** What the module and the files hold, button by button. */
    const KeptWork::Holds& getHolds() const { return holds; }
    /** The run of work states the presets are in, or 0. Anything but an edit or a paste starts a
        new run (a series of undos and redos is one); presets that leave the work end it, unless
        the user's own edit took them out. */
    int getWorkRun() const { return workRun; }
    /** The document a save writes. */
    std::unique_ptr<juce::XmlElement> createFileDocument() const;
    /** The PresetDump an upload sends, or nothing for an index outside the records or a preset with a
        value a dump cannot carry as it is. With `send`, the
        dump goes to it, and the module holds the preset from then on only if it says so; without,
        the module holds it at once. */
    std::optional<SysexCodec::Bytes> upload(int presetIndex,
                                            const std::function<bool(const SysexCodec::Bytes&)>& send = {});

    /** Negative, zero or positive as the first row goes before, with or after the second. */
    using Comparison = std::function<int(const juce::XmlElement*, const juce::XmlElement*)>;
    /** Orders the shown rows, not the element's children; false when the rows cannot be ordered. */
    bool sortRows(const Comparison& compare);
    /** The child of the shown element a row shows, or -1. */
    int getChildIndexForRow(int rowNumber) const;
    const juce::XmlElement* getItemForRow(int rowNumber) const;

    /** True once the module is known to hold other values for this preset than the editor. */
    bool differsFromModule(int presetNumber) const;

    Snapshot takeSnapshot() const;
    /** Brings back a snapshot's values and view; says which presets' values changed. */
    ChangedPresets restore(const Snapshot& snapshot);
    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }
    ChangedPresets undo();
    ChangedPresets redo();

    const juce::Array<Preset>& getPresets() const { return presets; }
    int getCurrentPreset() const { return currentPreset; }
    bool isShowingMaster() const { return showingMaster; }
    const juce::XmlElement* getDefaultDocument() const { return defaultDocument.get(); }
    const juce::XmlElement* getMasterDocument() const { return masterDocument.get(); }
    const juce::XmlElement* getPresetRows() const { return presetRows; }
    const juce::XmlElement* getTableColumns() const { return tableColumns; }
    int getRowCount() const { return presetRows != nullptr ? rowCount : 0; }

private:
    void showRows(juce::XmlElement* rows);
    ChangedPresets replaceMasterDocument(std::unique_ptr<juce::XmlElement> document);
    void switchToMaster();
    /** The key of the shown element's view order: which document, which preset. */
    std::pair<bool, juce::String> shownKey() const;
    void remember(Snapshot before);
    enum class WorkChange
    {
        edit,
        historyStep,
        other,
        holdsOnly
    };
    void followWork(WorkChange change);
    ChangedPresets step(std::deque<Snapshot>& from, std::deque<Snapshot>& to);

    std::unique_ptr<juce::XmlElement> defaultDocument;
    std::unique_ptr<juce::XmlElement> masterDocument;
    bool showingMaster = false;
    int currentPreset = 1;
    juce::XmlElement* tableColumns = nullptr;
    juce::XmlElement* presetRows = nullptr;
    int rowCount = 0;
    juce::Array<Preset> presets;

    // Sorting reorders only what is shown: row -> child index, per preset element. The documents
    // and the records keep button order, so elements and records stay paired by position.
    std::map<std::pair<bool, juce::String>, juce::Array<int>> viewOrders;

    // The documents as the last snapshot copied them; null once the document has changed since.
    mutable std::shared_ptr<const juce::XmlElement> defaultCopy, masterCopy;

    KeptWork::Holds holds;
    int workRun = 0, lastWorkRun = 0;
    WorkChange lastWorkChange = WorkChange::other;
    std::deque<Snapshot> undoSteps, redoSteps;
};
