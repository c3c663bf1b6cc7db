// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"
#include "TitledComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
// The table of the shown preset's ten buttons: a view over the store. Its cells read the store's
// values and texts; a cell editor writes a value back through it; a click on a header orders the
// rows, not the values.
class PresetTable : public juce::Component,
                    public juce::TableListBoxModel,
                    private core::PresetStore::Listener,
                    private juce::AsyncUpdater
{
public:
    explicit PresetTable(core::PresetStore& storeToShow);
    ~PresetTable() override;

    /** Shows preset `preset` (1 to 9). */
    void showPreset(int preset);

    core::PresetStore& getStore() { return store; }
    const core::PresetStore& getStore() const { return store; }

    // Table
    void resized() override;
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    juce::Component* refreshComponentForCell(int rowNumber, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;
    int getColumnAutoSizeWidth(int columnId) override;

    /** What a screen reader says for a row: its button, channel and CC. */
    juce::String getNameForRow(int rowNumber) const;
    /** The 1-based button a row shows, or 0 when the row shows nothing. */
    int getButtonNumberForRow(int rowNumber) const;

    // Cell values, by row
    int getCh(int rowNumber) const;
    void setCh(int rowNumber, int channel);
    int getCC(int rowNumber) const;
    void setCC(int rowNumber, int ccNumber);

    juce::TableListBox& getTable() { return table; }

    // One editor serves both value columns; the kind says which value it edits.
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

    void presetsChanged(core::PresetStore::Change change) override;
    void handleAsyncUpdate() override;
    void refreshTable();
    template <typename Editor> juce::Component* refreshEditor(juce::Component* existing, int rowNumber, int columnId);

    core::PresetStore& store;
    RowNamingTable table {*this};
    juce::Font font {12.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetTable)
};
} // namespace pentrix::app
