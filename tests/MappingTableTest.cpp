// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetStoreProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::app;

namespace
{
using Editor = PresetTable::ValueCellEditor;

// Writes each button as number:channel/CC in stored order, so button 4 on channel 5 with CC 20
// reads "4:5/20". Comparing these strings covers all presets at once and shows in a failure which
// value strayed.
juce::String describe(const juce::Array<Preset>& presets)
{
    juce::StringArray parts;
    for (const auto& preset : presets)
        for (const auto& button : preset.buttons)
            parts.add(juce::String(button.buttonNumber) + ":" + juce::String(button.ch) + "/" +
                      juce::String(button.cc));
    return parts.joinIntoString(" ");
}

// The table on screen, as the panel holds it, with the header's first sort applied.
class MappingTable : public storeprobe::StoreOnScreen
{
protected:
    void SetUp() override
    {
        StoreOnScreen::SetUp();
        // The last row is the one waited for, so the cells are in place before any test reads
        // them.
        ASSERT_TRUE(runLoopUntil([this] { return cellText(ccColumn, 9) == "10"; }));
        // The first sort arrives through the message loop; let it pass before a test sorts.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    juce::TableListBox& listBox() { return component.getTable(); }

    Editor* editor(int columnId, int row) { return cellEditor(component, columnId, row); }

    /** What a cell shows: the painted Button text, or the text of the cell's combo box. */
    juce::String cellText(int columnId, int row)
    {
        // The Button column is painted and has no component to ask, so its text comes from the
        // store. The row is checked first, as a table without a preset has no rows.
        if (columnId == buttonColumn)
            return row < component.getNumRows() ? store.getTextForRow(row, PresetStore::Column::button) : "<none>";
        // The leading :: selects the free helper; without it the name would find this member,
        // which takes two arguments.
        return ::cellText(component, columnId, row);
    }

    // Reads from the top row down, so the result is in view order, which differs from stored order
    // once the table is sorted.
    juce::StringArray column(int columnId)
    {
        juce::StringArray texts;
        for (int row = 0; row < component.getNumRows(); ++row)
            texts.add(cellText(columnId, row));
        return texts;
    }

    // JUCE's header reports a new sort asynchronously, and only when the column or the direction
    // changes. The short run of the loop lets the table sort before the caller reads it; asking
    // for the sort already set does nothing.
    void sortBy(int columnId, bool forwards)
    {
        listBox().getHeader().setSortColumnId(columnId, forwards);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    // A second name for the fixture's table, not another table.
    PresetTable& component = table;
};

// Button texts are padded to two digits and CC texts are not, hence two lists for the same ten
// numbers.
const juce::StringArray buttonsInOrder {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
const juce::StringArray oneToTen {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// Takes its argument by value, so the shared constants stay in order.
juce::StringArray reversed(juce::StringArray texts)
{
    std::reverse(texts.begin(), texts.end());
    return texts;
}
} // namespace

TEST_F(MappingTable, HeaderHasTheThreeColumnsWithTheirLimits)
{
    auto& header = listBox().getHeader();
    ASSERT_EQ(header.getNumColumns(true), 3);

    const juce::StringArray names {"Button", "Ch", "CC"};
    for (int id = 1; id <= 3; ++id)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(header.getColumnName(id), names[id - 1]);
        EXPECT_EQ(header.getColumnWidth(id), 150);
        // Widths outside the limits are clamped and not refused: 10 becomes 50, and 1000 becomes
        // 400.
        header.setColumnWidth(id, 10);
        EXPECT_EQ(header.getColumnWidth(id), 50);
        header.setColumnWidth(id, 1000);
        EXPECT_EQ(header.getColumnWidth(id), 400);
    }

    EXPECT_EQ(header.getSortColumnId(), 1);
    EXPECT_TRUE(header.isSortedForwards());

    // The embedded document's header and the editor's own column table say the same.
    for (const auto& column : pentrix::core::columns)
        EXPECT_EQ(header.getColumnName(column.columnId()), column.attribute);

    // Values of at most three digits fit the floor of 24 pixels, and the minimum decides.
    listBox().autoSizeColumn(ccColumn);
    // The loop above left this column at 400, so a width of 50 can only come from the auto-size.
    EXPECT_EQ(header.getColumnWidth(ccColumn), 50);
}

TEST_F(MappingTable, ShowsPresetOneAfterStart)
{
    EXPECT_EQ(component.getNumRows(), SysexCodec::numButtons);
    EXPECT_EQ(column(buttonColumn), buttonsInOrder);
    EXPECT_EQ(column(chColumn), juce::StringArray("1", "1", "1", "1", "1", "1", "1", "1", "1", "1"));
    EXPECT_EQ(column(ccColumn), oneToTen);

    auto& cc = editor(ccColumn, 0)->getComboBox();
    auto& ch = editor(chColumn, 0)->getComboBox();
    // The CC list starts at 1, so a stored 0 has no entry. Each id equals its value, which lets a
    // selected id be used as the value without a lookup.
    ASSERT_EQ(cc.getNumItems(), 127);
    ASSERT_EQ(ch.getNumItems(), 16);
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE(cc.getItemText(i) == juce::String(i + 1) && cc.getItemId(i) == i + 1) << i;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(ch.getItemText(i) == juce::String(i + 1) && ch.getItemId(i) == i + 1) << i;
}

TEST_F(MappingTable, RowsAlternateTheirBackgroundWhateverIsSelected)
{
    // The selected row is one of those sampled below, so a highlight painted over its fill would
    // show.
    listBox().selectRow(1);
    const auto image = listBox().createComponentSnapshot(listBox().getLocalBounds());

    for (int row = 0; row < 4; ++row)
    {
        // Right end of the Button column, above the text: background only.
        const auto area = listBox().getRowPosition(row, true);
        const auto pixel = image.getPixelAt(140, area.getY() + 2);
        EXPECT_EQ(pixel.getARGB(), row % 2 == 0 ? 0xff570706u : 0xff6a0706u) << "row " << row;
    }
}

TEST_F(MappingTable, SortsByAColumnInBothDirectionsInNaturalOrder)
{
    struct Case
    {
        int columnId;
        bool forwards;
        juce::StringArray buttons;
        juce::StringArray ccs;
    };
    // Forwards by CC is 1, 2 ... 10: a comparison by characters would put 10 after 1.
    const Case cases[] = {
        {ccColumn, false, reversed(buttonsInOrder), reversed(oneToTen)},
        {ccColumn, true, buttonsInOrder, oneToTen},
        {buttonColumn, false, reversed(buttonsInOrder), reversed(oneToTen)},
        {buttonColumn, true, buttonsInOrder, oneToTen},
    };

    // Each case reverses the order the one before it left, starting from button order, so a sort
    // that did nothing would fail in every case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.columnId) + (c.forwards ? " forwards" : " backwards"));
        sortBy(c.columnId, c.forwards);
        EXPECT_EQ(column(buttonColumn), c.buttons);
        EXPECT_EQ(column(ccColumn), c.ccs);
    }

    // The values keep button order; only the view is sorted.
    sortBy(ccColumn, false);
    // Sorted backwards, the top row shows the button stored at index 9, while index 0 still holds
    // CC 1.
    EXPECT_EQ(store.getPresets()[0].buttons[0].cc, 1);
    EXPECT_EQ(store.getButtonIndexForRow(0), 9);

    // No sort column changes nothing.
    component.sortOrderChanged(0, true);
    // The call went straight to the table with column id 0, JUCE's value for no sort column; the
    // rows keep the backwards order set before.
    EXPECT_EQ(column(ccColumn), reversed(oneToTen));
}

TEST_F(MappingTable, NaturalOrderPutsTwoBeforeTen)
{
    // By characters "100" and "20" would come before "3".
    pick(ccColumn, 0, 20);
    // Rows still match buttons here, so buttons 1 and 2 now hold 20 and 100 while the others hold
    // their own numbers. Sorting therefore moves 01 and 02 to the end.
    pick(ccColumn, 1, 100);
    sortBy(ccColumn, true);
    EXPECT_EQ(column(ccColumn), juce::StringArray("3", "4", "5", "6", "7", "8", "9", "10", "20", "100"));
    EXPECT_EQ(column(buttonColumn), juce::StringArray("03", "04", "05", "06", "07", "08", "09", "10", "01", "02"));
}

TEST_F(MappingTable, SortedPresetKeepsItsOrderAcrossASwitch)
{
    sortBy(ccColumn, false);
    // The order belongs to the preset, not to the header: preset 2 appears in button order
    // although the header is still set to CC backwards.
    component.showPreset(2);
    EXPECT_EQ(column(buttonColumn), buttonsInOrder) << "a switch does not sort the preset shown";
    EXPECT_EQ(column(chColumn)[0], "2");

    // Nothing sorts between the two switches, so the reversed rows show that preset 1 kept its own
    // order.
    component.showPreset(1);
    EXPECT_EQ(column(buttonColumn), reversed(buttonsInOrder));
    EXPECT_EQ(column(ccColumn), reversed(oneToTen));
}

TEST_F(MappingTable, APickReachesTheValueOfTheButtonItsRowShows)
{
    struct Case
    {
        const char* name;
        bool sortByCcBackwards;
        int columnId;
        int expectedButton; // 1-based: the button the fourth row shows
    };
    const Case cases[] = {
        {"CC, button order", false, ccColumn, 4},
        {"CC, sorted", true, ccColumn, 7},
        {"Ch, button order", false, chColumn, 4},
        {"Ch, sorted", true, chColumn, 7},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without the reset, a 12 picked in an earlier case would take part in the next sort and
        // change which button the fourth row shows.
        store.resetToDefaults();
        component.showPreset(1);
        // With default values, forwards by CC is the same as button order, so row 3 shows button
        // 4; backwards the rows begin 10, 9, 8, 7, so it shows button 7.
        sortBy(ccColumn, !c.sortByCcBackwards);
        ASSERT_EQ(component.getButtonNumberForRow(3), c.expectedButton);

        // A copy made before the pick and changed in one field only, so the comparison below also
        // catches a write to any other button or preset.
        auto expectedPresets = store.getPresets();
        auto expectedTexts = storeprobe::describeTexts(store.takeSnapshot().startTexts);
        const int index = c.expectedButton - 1;
        // getReference() is needed to change the copy in place; juce::Array's operator[] returns
        // an element by value, and the edit would be lost.
        auto& record = expectedPresets.getReference(0).buttons.getReference(index);
        (c.columnId == ccColumn ? record.cc : record.ch) = 12;

        pick(c.columnId, 3, 12);

        EXPECT_EQ(describe(store.getPresets()), describe(expectedPresets));
        EXPECT_EQ(storeprobe::describeTexts(store.takeSnapshot().startTexts), expectedTexts) << "texts as they were";
        EXPECT_FALSE(store.isShowingArrivedPresets());
        // The edited button stays in its row. A pick does not sort again: in the case of CC sorted
        // backwards, 12 would otherwise have moved to the top.
        EXPECT_EQ(cellText(c.columnId, 3), "12");
    }
}

// What a cell's list offers: every value of its column in order, each entry's id the value itself,
// and the entry of the value shown chosen; the same in every row.
TEST_F(MappingTable, EachCellsListOffersEveryValueOfItsColumn)
{
    for (const auto& [columnId, largest] : {std::pair(chColumn, 16), std::pair(ccColumn, 127)})
        for (int row = 0; row < 10; ++row)
        {
            SCOPED_TRACE(juce::String(columnId) + " " + juce::String(row));
            auto* cell = editor(columnId, row);
            ASSERT_NE(cell, nullptr);
            auto& list = cell->getComboBox();
            ASSERT_EQ(list.getNumItems(), largest);
            for (int i = 0; i < largest; ++i)
            {
                EXPECT_EQ(list.getItemId(i), i + 1);
                EXPECT_EQ(list.getItemText(i), juce::String(i + 1));
            }
            // The expected value is read through the table's own row accessors, so the list has to
            // agree with them in every row.
            const int value = columnId == chColumn ? component.getCh(row) : component.getCC(row);
            EXPECT_EQ(list.getSelectedId(), value);
            EXPECT_EQ(list.getText(), juce::String(value));
        }
}

TEST_F(MappingTable, AnEditAfterScrollingReachesTheRowShown)
{
    // Room for three rows: the table recycles row components as it scrolls.
    component.setSize(468, 120);
    listBox().scrollToEnsureRowIsOnscreen(9);
    // The cell for the last row exists only once the table has scrolled and laid itself out, and
    // the pick needs it.
    ASSERT_TRUE(runLoopUntil([this] { return editor(ccColumn, 9) != nullptr; }));

    pick(ccColumn, 9, 77);
    EXPECT_EQ(component.getCC(9), 77);
    EXPECT_EQ(store.getPresets()[0].buttons[9].cc, 77);
    // A recycled cell that kept its former row would write to one of these nine buttons instead.
    for (int k = 0; k < SysexCodec::numButtons - 1; ++k)
        EXPECT_EQ(store.getPresets()[0].buttons[k].cc, k + 1) << k;
}

TEST_F(MappingTable, ValuesNoItemMatchesShowEmptyAndARefreshNeverWrites)
{
    // One value below and one above the ids 1 to 127 that the CC list offers.
    for (int value : {0, 200})
    {
        SCOPED_TRACE(value);
        // setCC() stores the value without going through the list, which could not offer it.
        // Switching to preset 2 and back then refreshes the cell, and the stored value must
        // survive that.
        component.setCC(2, value);
        component.showPreset(2);
        component.showPreset(1);

        auto& box = editor(ccColumn, 2)->getComboBox();
        // An id of 0 means that nothing is selected. Were the emptied box taken for a pick, the
        // stored 200 would be overwritten.
        EXPECT_EQ(box.getSelectedId(), 0);
        EXPECT_EQ(box.getText(), "");
        EXPECT_EQ(component.getCC(2), value);
        EXPECT_EQ(store.getPresets()[0].buttons[2].cc, value);
    }

    // The row still holds 200 and its box is empty, so this shows that a value without an entry
    // can be replaced by an ordinary pick.
    pick(ccColumn, 2, 3);
    EXPECT_EQ(component.getCC(2), 3);
    EXPECT_EQ(store.getPresets()[0].buttons[2].cc, 3);
}

TEST_F(MappingTable, WithoutAPresetTheTableShowsReadsAndWritesNothing)
{
    const auto before = describe(store.getPresets());
    // Presets run from 1 to 9, so 10 selects none. The table then has no rows, and the reads below
    // return zero or empty text.
    component.showPreset(10);

    EXPECT_EQ(component.getNumRows(), 0);
    EXPECT_EQ(listBox().getCellComponent(ccColumn, 0), nullptr);
    EXPECT_EQ(component.getCC(0), 0);
    EXPECT_EQ(component.getNameForRow(0), "");
    EXPECT_EQ(component.getColumnAutoSizeWidth(ccColumn), 32);
    component.setCC(0, 5); // nothing to write into
    component.sortOrderChanged(ccColumn, false);
    EXPECT_EQ(describe(store.getPresets()), before);
    // Comparing values alone would miss a write that was recorded without changing anything, so
    // the undo history must be empty as well.
    EXPECT_FALSE(store.canUndo());
}

TEST_F(MappingTable, AScreenReaderHearsButtonChannelAndCcOfEachRow)
{
    // Backwards by CC, row r shows button 10 - r: row 0 is button 10 and row 6 is button 4. The
    // picks that follow leave button 4 in row 6, though its CC becomes 20.
    sortBy(ccColumn, false);
    pick(chColumn, 6, 5);
    pick(ccColumn, 6, 20);

    struct Case
    {
        int row;
        const char* rowName;
        const char* channelTitle;
        const char* ccTitle;
        const char* ccValue;
    };
    const Case cases[] = {
        {0, "Button 10, channel 1, CC 10", "Channel of button 10", "CC of button 10", "10"},
        {6, "Button 4, channel 5, CC 20", "Channel of button 4", "CC of button 4", "20"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        auto* rowComponent = listBox().getComponentForRowNumber(c.row);
        ASSERT_NE(rowComponent, nullptr);
        ASSERT_NE(rowComponent->getAccessibilityHandler(), nullptr);
        // The row's name uses the plain button number, "Button 4", where the painted column shows
        // "04".
        EXPECT_EQ(rowComponent->getAccessibilityHandler()->getTitle(), c.rowName);

        auto* channel = editor(chColumn, c.row)->getComboBox().getAccessibilityHandler();
        auto* cc = editor(ccColumn, c.row)->getComboBox().getAccessibilityHandler();
        // Both handlers are checked before either is used, since a cell outside a window would
        // have none.
        ASSERT_TRUE(channel != nullptr && cc != nullptr);
        EXPECT_EQ(channel->getRole(), juce::AccessibilityRole::comboBox);
        EXPECT_EQ(channel->getTitle(), c.channelTitle);
        EXPECT_EQ(cc->getTitle(), c.ccTitle);
        ASSERT_NE(cc->getValueInterface(), nullptr);
        EXPECT_EQ(cc->getValueInterface()->getCurrentValueAsString(), c.ccValue);
    }

    // Row 0 is still button 10. A CC of 0 is read out as "no CC" rather than as a number.
    component.setCC(0, 0);
    EXPECT_EQ(component.getNameForRow(0), "Button 10, channel 1, no CC");
}
