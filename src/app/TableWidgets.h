// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorProtocol.h"
#include "PresetStore.h"
#include "TitledComboBox.h"
#include "UserMessages.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GuardedMidiOutput;

// The mapping table that shows one preset of the preset store, and the store's front: each
// operation is the store's, followed by what the table and the panel must show of it.
class TableDemoComponent : public juce::Component, public juce::TableListBoxModel, public juce::AsyncUpdater
{
public:
    /** Empty messages stand for warning boxes on the desktop. */
    explicit TableDemoComponent(std::unique_ptr<UserMessages> messages = nullptr);
    ~TableDemoComponent() override;

    // Preset store
    void loadData();
    void setCurrentPreset(int preset);
    void loadData(int preset);
    void loadPresetsVector();
    void loadDataFromXml();
    void setMasterPresetDataFromPresetVector();
    void setMasterPresetPDataFromPresetVector(int presetNumber);

    // SysEx: presets to the module, and the module's dumps into the store (message thread).
    /** Sends a dump; true when the module holds it from then on. */
    using UploadSend = std::function<bool(const SysexCodec::Bytes&)>;
    void uploadPData(const UploadSend& send, int presetIndex);
    void uploadAllData(const UploadSend& send);
    /** The same on a bare port: the module holds what was sent. */
    void uploadPData(GuardedMidiOutput& output, int presetIndex);
    void uploadAllData(GuardedMidiOutput& output);
    void setConfigPDataFromSysex(const juce::MidiMessage& message);
    void setConfigAllDataFromSysex(const juce::MidiMessage& message);
    void setConfigDataFromSysex(const juce::MidiMessage& message);
    /** What a dump changes, already decoded: the dump forms above all end here. */
    void applyDump(const EditorProtocol::DumpUpdate& update);

    // Preset files, XML or SysEx (".syx"). A failure warns the user with the reason; the store is
    // left as it was.
    void saveDataToXml(juce::File file);
    void loadXmlFile(juce::File file);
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
    bool isShowingMasterData() const { return store.isShowingMasterData(); }
    const juce::XmlElement* getDefaultData() const { return store.getDefaultData(); }
    const juce::XmlElement* getPresetData() const { return store.getPresetData(); }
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
        int (TableDemoComponent::*read)(int) const;
        void (TableDemoComponent::*write)(int, int);
    };

    class ValueCellEditor : public juce::Component, public juce::ComboBox::Listener
    {
    public:
        ValueCellEditor(TableDemoComponent& ownerToUse, const EditorKind& kindToUse);
        ~ValueCellEditor() override;

        void setRowAndColumn(int newRow, int newColumn);
        void resized() override;
        void comboBoxChanged(juce::ComboBox*) override;

        juce::ComboBox& getComboBox() { return comboBox; }
        int getRow() const { return row; }

    private:
        TableDemoComponent& owner;
        const EditorKind& kind;
        TitledComboBox comboBox;
        int row = 0;

        JUCE_DECLARE_NON_COPYABLE(ValueCellEditor)
    };

    class chCustomComponent : public ValueCellEditor
    {
    public:
        explicit chCustomComponent(TableDemoComponent& ownerToUse);
    };

    class ccCustomComponent : public ValueCellEditor
    {
    public:
        explicit ccCustomComponent(TableDemoComponent& ownerToUse);
    };

    class DemoDataSorter
    {
    public:
        DemoDataSorter(const juce::String& attributeToSortBy, bool forwards);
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
        explicit RowNamingTable(TableDemoComponent& ownerToUse) : owner(ownerToUse) {}
        juce::String getNameForRow(int rowNumber) override { return owner.getNameForRow(rowNumber); }

    private:
        TableDemoComponent& owner;
    };

    void refreshTable();
    void storeChanged();
    void presetsReplaced();
    void applyDumpOfKind(const juce::MidiMessage& message, SysexCodec::Kind kind);
    template <typename Editor> juce::Component* refreshEditor(juce::Component* existing, int rowNumber, int columnId);
    void setValue(int rowNumber, const juce::Identifier& attribute, int ModuleButton::*field, int value);

    RowNamingTable table {*this};
    juce::Font font {12.0f};
    PresetStore store;
    std::unique_ptr<UserMessages> userMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TableDemoComponent)
};
