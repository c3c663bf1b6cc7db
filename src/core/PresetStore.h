// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Columns.h"
#include "KeptWork.h"
#include "PresetDocument.h"
#include "PresetDumps.h"
#include "Presets.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pentrix::core
{
/** The presets a change touched: bit p for preset p + 1. */
class ChangedPresets
{
public:
    static ChangedPresets none() { return ChangedPresets(); }
    static ChangedPresets all() { return ChangedPresets((1u << protocol::SysexCodec::numPresets) - 1); }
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

// The nine presets, once, as values; the Button column's texts; which preset is shown and in which
// order its rows go; what the module and the files were last known to hold, whether the presets
// are the user's work, and the history of changes. Uploads, saves and loads go through it.
// Message thread only; no component code.
class PresetStore
{
public:
    using Column = core::Column;

    /** What a change was, for the views: they redraw what it may have changed. */
    enum class Change
    {
        /** A cell's value, which its editor shows already. */
        edited,
        /** The module's dump, which may come in a burst. */
        dumpArrived,
        /** Values anywhere, the shown rows' texts too. */
        replaced,
        /** What the module or the files hold; the values are as they were. */
        holdsChanged
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void presetsChanged(Change change) = 0;
    };

    /** Everything one undo step brings back. */
    struct Snapshot
    {
        juce::Array<Preset> presets;
        std::shared_ptr<const ButtonTexts> startTexts, arrivedTexts;
        bool showingArrived = false;
    };

    /** Sends a dump; true when it went out. Going out is not being held: see learnModuleHolds. */
    using Send = std::function<bool(const protocol::SysexCodec::Bytes&)>;

    static constexpr int historyLimit = 100;

    PresetStore();

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    /** The defaults and their texts anew, the view orders gone; the shown preset and which texts
        show are left alone. */
    void resetToDefaults();
    /** The rows show this preset (1 to 9) from now on. */
    void showPreset(int preset);

    /** A cell edit: the shown preset's button of the row. */
    ChangedPresets edit(int rowNumber, Column column, int value);
    /** A dump the module sent; anything else changes nothing. The module holds the buttons it sent. */
    ChangedPresets applyDump(const protocol::EditorProtocol::DumpUpdate& update);
    /** A dump the module sent, asked for to compare: the module holds the buttons it sent, and the
        presets stay as they are. */
    void learnModuleHolds(const protocol::EditorProtocol::DumpUpdate& update);
    /** What a preset file holds, already checked, as one step. */
    ChangedPresets load(const PresetDocument::FileContents& contents);
    /** A SysEx file's dumps, in order, as one step; the module is not told and holds nothing new. */
    ChangedPresets loadDumps(const std::vector<protocol::EditorProtocol::DumpUpdate>& updates);
    /** Presets kept from an earlier run, as one step, like a file that was never saved. */
    ChangedPresets loadKept(const juce::Array<Preset>& kept);
    /** The shown preset's values replaced by another's, as one step when a value changes. */
    ChangedPresets replaceShownPreset(const Preset& preset);
    /** The presets are in a file now: they were saved to it or loaded from it. */
    void markSavedToFile() { markSavedToFile(presets); }
    /** These presets, which may be older than the store's, are in a file now. */
    void markSavedToFile(const juce::Array<Preset>& written);

    /** Writes these presets to a preset file, SysEx for a name ending in ".syx", and marks them
        saved; the reason when it cannot. */
    juce::Result save(const juce::File& file, const juce::Array<Preset>& written);
    juce::Result save(const juce::File& file) { return save(file, presets); }
    /** Reads a preset file, XML or SysEx whatever its name, as one step; the reason when it cannot,
        and then nothing changes. */
    juce::Result load(const juce::File& file);

    /** Sends one preset, or refuses with the preset, button and value a dump cannot carry as it
        is, before anything is sent. */
    juce::Result uploadPreset(int presetIndex, const Send& send);
    /** The nine presets in order, back to back, or none. */
    juce::Result uploadAll(const Send& send);
    /** The PresetDump an upload sends, or nothing for an index outside the presets or a preset with
        a value a dump cannot carry as it is. With `send`, the dump goes to it. Nothing counts as
        held by the module until the module's own dump shows it. */
    std::optional<protocol::SysexCodec::Bytes> upload(int presetIndex, const Send& send = {});

    /** False while the presets are the defaults or, button by button, what the module last had or
        what the file last written or read holds: there is nothing to lose then. */
    bool hasUnsavedPresets() const { return holds.isWork(presets); }
    /** What the module and the files hold, button by button. */
    const KeptWork::Holds& getHolds() const { return holds; }
    /** The run of work states the presets are in, or 0. Anything but an edit or a paste starts a
        new run (a series of undos and redos is one); presets that leave the work end it, unless
        the user's own edit took them out. */
    int getWorkRun() const { return workRun; }
    /** True once the module is known to hold other values for this preset than the editor. */
    bool differsFromModule(int presetNumber) const;
    /** It differs from the module as far as the module has shown, and these very values were sent
        to it since: sent, not confirmed. */
    bool isSentUnconfirmed(int presetNumber) const;

    /** Orders the shown preset's rows by a column's text, keeping the order of equal ones; the
        values stay in button order. */
    void sortRows(Column column, bool forwards);
    int getRowCount() const;
    /** The button (0 to 9) a row shows, or -1. */
    int getButtonIndexForRow(int rowNumber) const;
    /** A row's button mapping, or nothing. */
    std::optional<ButtonMapping> getMappingForRow(int rowNumber) const;
    /** What a row shows in a column: the Button text, or the value. */
    juce::String getTextForRow(int rowNumber, Column column) const;

    Snapshot takeSnapshot() const;
    /** Brings back a snapshot's values and texts; says which presets' values changed. */
    ChangedPresets restore(const Snapshot& snapshot);
    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }
    ChangedPresets undo();
    ChangedPresets redo();

    const juce::Array<Preset>& getPresets() const { return presets; }
    int getCurrentPreset() const { return currentPreset; }
    /** True once presets came from a file, the module or kept work: the Button column shows their
        texts rather than the embedded defaults'. */
    bool isShowingArrivedPresets() const { return showingArrived; }
    /** The Button texts of the shown preset, in button order. */
    const std::array<juce::String, protocol::SysexCodec::numButtons>& getShownTexts() const;

private:
    enum class WorkChange
    {
        edit,
        historyStep,
        other,
        holdsOnly
    };

    /** Values and texts from elsewhere replace the presets, as one step. */
    ChangedPresets replaceAll(juce::Array<Preset> values, const ButtonTexts& texts);
    /** The texts the rows show now, to write; shared ones are copied first. */
    ButtonTexts& shownTextsToWrite();
    /** What a save or a load tells: these presets are in a file now. */
    void markSaved(const juce::Array<Preset>& written);
    void remember(Snapshot before);
    void followWork(WorkChange change);
    ChangedPresets step(std::deque<Snapshot>& from, std::deque<Snapshot>& to);
    void notify(Change change);
    void noteModuleValues(const std::vector<protocol::SysexCodec::ButtonValue>& values);
    bool isShownPreset() const;

    juce::Array<Preset> presets;
    // The Button column's texts: the embedded defaults' until presets first arrive from elsewhere,
    // then those of what arrived. Shared with the snapshots until they change.
    std::shared_ptr<const ButtonTexts> startTexts, arrivedTexts;
    bool showingArrived = false;
    int currentPreset = 1;

    // Sorting orders only what is shown: row -> button index, per preset and texts shown.
    std::map<std::pair<bool, int>, std::array<int, protocol::SysexCodec::numButtons>> viewOrders;

    KeptWork::Holds holds;
    // What the last upload of each preset sent.
    std::array<std::optional<Preset>, protocol::SysexCodec::numPresets> sentValues;
    int workRun = 0, lastWorkRun = 0;
    WorkChange lastWorkChange = WorkChange::other;
    std::deque<Snapshot> undoSteps, redoSteps;
    juce::ListenerList<Listener> listeners;
};
} // namespace pentrix::core
