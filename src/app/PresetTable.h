// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PresetStore.h"
#include "TitledComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace pentrix::app
{
// The table of the shown preset's ten buttons: a view over the store. Its cells read the store's
// values and texts; a cell editor writes a value back through it; a click on a header orders the
// rows, not the values. With the focus, a cursor on a Ch or CC cell takes the arrow keys, and
// digits typed there set the cell's value.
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

    /** Told why a typed value was refused; the cell keeps its value. */
    std::function<void(const juce::String& reason)> onRefused;
    /** Asked for the preset before (-1) or after (+1) the one shown. */
    std::function<void(int step)> onPresetStep;

    /** The cell the keys act on: a row as shown, and the Ch or CC column. */
    struct CellCursor
    {
        int row = 0;
        int columnId = static_cast<int>(core::Column::channel);
        bool operator==(const CellCursor& other) const { return row == other.row && columnId == other.columnId; }
    };
    CellCursor getCursor() const { return cursor; }
    /** Puts the cursor on a cell; what was typed into the cell it leaves is set first. */
    void moveCursorTo(int row, int columnId);
    /** The digits typed into the cursor's cell, not set yet. */
    const juce::String& getTypedDigits() const { return typed; }

    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void paintOverChildren(juce::Graphics& g) override;
    void cellClicked(int rowNumber, int columnId, const juce::MouseEvent&) override;
    /** "Button 4, channel: 12", or what is being typed there. */
    juce::String describeCursor() const;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // One editor serves both value columns; the kind says which value it edits.
    struct EditorKind
    {
        const core::ColumnInfo& column;
        int (PresetTable::*read)(int) const;
        void (PresetTable::*write)(int, int);

        int columnId() const { return column.columnId(); }
        int maxValue() const { return column.maxValue; }
        /** "Channel 17 is outside 1–16", "Channel of button 3". */
        const char* spokenName() const { return column.spokenName; }
        /** How a cell's title and the notice name the value: "Button 3, channel", "the channel stays 5". */
        const char* cellName() const { return column.valueName; }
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
        /** "Button 3, channel". */
        juce::String getCellTitle() const;

        void mouseDown(const juce::MouseEvent&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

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

    // The Button column's text, drawn as the other columns' cells are placed: a cell of its own,
    // so that a screen reader finds it with a title and a value.
    class ButtonCell : public juce::Component
    {
    public:
        explicit ButtonCell(PresetTable& ownerToUse);

        void setRow(int newRow);
        int getRow() const { return row; }
        juce::String getText() const;

        void paint(juce::Graphics& g) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        PresetTable& owner;
        int row = 0;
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
    void showTitle();
    const EditorKind& cursorKind() const;
    int lastRow() const { return store.getRowCount() - 1; }
    juce::Rectangle<int> cursorArea() const;
    void moveCursorBy(int rows, int columns);
    void typeDigit(int digit);
    /** What was typed becomes the cell's value, as a pick from its list would; or it is refused. */
    void setTypedValue();
    void forgetTyped();
    void cursorClicked(int row, int columnId);
    /** Redraws the cursor and tells a screen reader. */
    void showCursorChange();
    void refuse(const juce::String& what);
    void openCursorList();
    template <typename Editor> juce::Component* refreshEditor(juce::Component* existing, int rowNumber, int columnId);
    /** The entries of a value column's lists, 1 to its largest value: made once, copied into each cell. */
    const juce::PopupMenu& valueList(const EditorKind& kind);

    core::PresetStore& store;
    RowNamingTable table {*this};
    juce::Font font {12.0f};
    CellCursor cursor;
    // Drawn while the keys are in use; hidden after a click, as the pointer shows where it is.
    bool cursorShown = false;
    juce::String typed;
    std::map<int, juce::PopupMenu> valueLists; // by column

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetTable)
};
} // namespace pentrix::app
