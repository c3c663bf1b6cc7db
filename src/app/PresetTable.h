// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorProtocol.h"
#include "PresetFileActions.h"
#include "PresetStore.h"
#include "PresetUploader.h"
#include "TitledComboBox.h"
#include "UserMessages.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GuardedMidiOutput;

// PresetTable.cpp holds PresetTable: the table model, its cell editors and the store's
// front. PresetStore (src/core) keeps the records and documents, PresetUploader sends presets to
// the module, PresetFileActions saves and loads preset files, UserMessages warns the user. The
// operations under "Names the panel's callers use", and CcCellEditor and ChannelCellEditor,
// keep the names the panel and its tests know; each hands on to one object and redraws what changed.
class PresetTable : public juce::Component, public juce::TableListBoxModel, public juce::AsyncUpdater
{
public:
    /** Empty messages stand for warning boxes on the desktop. */
    explicit PresetTable(std::unique_ptr<UserMessages> messages = nullptr);
    ~PresetTable() override;

    // Names the panel's callers use.
    void loadData() { store.resetToDefaults(); }
    void setCurrentPreset(int preset) { store.choosePreset(preset); }
    void loadData(int preset);

    using UploadSend = PresetUploader::Send;
    void uploadPData(const UploadSend& send, int presetIndex) { uploader.upload(send, presetIndex); }
    void uploadAllData(const UploadSend& send) { uploader.uploadAll(send); }
    void uploadPData(GuardedMidiOutput& output, int presetIndex);
    void uploadAllData(GuardedMidiOutput& output);
    /** A message not yet recognised: one of another form changes nothing. */
    void setConfigPDataFromSysex(const juce::MidiMessage& message);
    void setConfigAllDataFromSysex(const juce::MidiMessage& message);
    void setConfigDataFromSysex(const juce::MidiMessage& message);

    void saveDataToXml(juce::File file) { fileActions.save(file); }
    /** Saves these presets rather than the store's, which may have changed since they were taken. */
    void savePresets(const juce::File& file, const juce::Array<Preset>& presets) { fileActions.save(file, presets); }
    void loadXmlFile(juce::File file) { fileActions.load(file); }

    /** A dump already decoded where it arrived; the forms above all end here. */
    void applyDump(const EditorProtocol::DumpUpdate& update);
    /** Presets kept from an earlier run, as one undo step. */
    void loadKeptPresets(const juce::Array<Preset>& kept);
    /** Another preset's values over the shown one, as one undo step; nothing is sent. */
    ChangedPresets pastePreset(const Preset& preset);

    /** Undo and redo of the presets' values; say which presets changed. Nothing is sent. */
    ChangedPresets undo();
    ChangedPresets redo();

    /** Called on the message thread after the values or what the module holds may have changed. */
    std::function<void()> onStoreChanged;

    const PresetStore& getStore() const { return store; }
    const juce::Array<Preset>& getPresets() const { return store.getPresets(); }
    int getCurrentPreset() const { return store.getCurrentPreset(); }
    bool isShowingMaster() const { return store.isShowingMaster(); }
    const juce::XmlElement* getDefaultDocument() const { return store.getDefaultDocument(); }
    const juce::XmlElement* getMasterDocument() const { return store.getMasterDocument(); }
    const juce::XmlElement* getPresetRows() const { return store.getPresetRows(); }

    // Table
    void resized() override;
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    juce::Component* refreshComponentForCell(int rowNumber, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;
    int getColumnAutoSizeWidth(int columnId) override;
    void handleAsyncUpdate() override;

    juce::String getAttributeNameForColumnId(int columnId) const;

    /** What a screen reader says for a row: its button, channel and CC. */
    juce::String getNameForRow(int rowNumber) const;

    /** The ITEM a row shows, or nullptr; rows follow the shown preset's view order. */
    const juce::XmlElement* getItemForRow(int rowNumber) const;

    /** The 1-based button a row shows, or 0 when the row shows nothing. */
    int getButtonNumberForRow(int rowNumber) const;

    // Cell values, by row
    int getCh(int rowNumber) const;
    void setCh(int rowNumber, int channel);
    int getCC(int rowNumber) const;
    void setCC(int rowNumber, int ccNumber);

    juce::TableListBox& getTable() { return table; }

    // One editor serves both value columns; the kind says which attribute it edits.
    struct EditorKind
    {
        int maxValue;
        const char* spokenName;
        int (PresetTable::*read)(int) const;
        void (PresetTable::*write)(int, int);
    };

    class ValueCellEditor : public juce::Component, public juce::ComboBox::Listener
    {
    public:
        ValueCellEditor(PresetTable& ownerToUse, const EditorKind& kindToUse);
        ~ValueCellEditor() override;

        void setRowAndColumn(int newRow, int newColumn);
        void resized() override;
        void comboBoxChanged(juce::ComboBox*) override;

        juce::ComboBox& getComboBox() { return comboBox; }
        int getRow() const { return row; }

    private:
        PresetTable& owner;
        const EditorKind& kind;
        TitledComboBox comboBox;
        int row = 0;

        JUCE_DECLARE_NON_COPYABLE(ValueCellEditor)
    };

    class ChannelCellEditor : public ValueCellEditor
    {
    public:
        explicit ChannelCellEditor(PresetTable& ownerToUse);
    };

    class CcCellEditor : public ValueCellEditor
    {
    public:
        explicit CcCellEditor(PresetTable& ownerToUse);
    };

    class RowSorter
    {
    public:
        RowSorter(const juce::String& attributeToSortBy, bool forwards);
        int compareElements(const juce::XmlElement* first, const juce::XmlElement* second) const;

    private:
        juce::String attributeToSort;
        int direction;
    };

private:
    // JUCE's table asks its own list model for a row's spoken name; this hands the question on.
    class RowNamingTable : public juce::TableListBox
    {
    public:
        explicit RowNamingTable(PresetTable& ownerToUse) : owner(ownerToUse) {}
        juce::String getNameForRow(int rowNumber) override { return owner.getNameForRow(rowNumber); }

    private:
        PresetTable& owner;
    };

    void refreshTable();
    void storeChanged();
    void presetsReplaced();
    template <typename Editor> juce::Component* refreshEditor(juce::Component* existing, int rowNumber, int columnId);
    void setValue(int rowNumber, const juce::Identifier& attribute, int ButtonMapping::*field, int value);

    RowNamingTable table {*this};
    juce::Font font {12.0f};
    PresetStore store;
    std::unique_ptr<UserMessages> userMessages;
    PresetUploader uploader {store, *userMessages, [this] { storeChanged(); }};
    PresetFileActions fileActions {store, *userMessages, [this] { storeChanged(); }, [this] { presetsReplaced(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetTable)
};
