// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyPresses.h"
#include "PanelRig.h"
#include "PresetStore.h"
#include "TableCells.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace pentrix::core;
using namespace pentrix::app;

namespace pentrix::app
{
void PrintTo(const PresetTable::CellCursor& cursor, std::ostream* out)
{
    *out << "row " << cursor.row << ", column " << cursor.columnId;
}
} // namespace pentrix::app

// The table by keyboard alone, with keys sent to the real panel as the window system sends them.

namespace
{
using Cursor = PresetTable::CellCursor;
using Keys = std::vector<juce::KeyPress>;

constexpr juce::uint32 cursorColour = PanelLayout::cellCursor;
constexpr juce::uint32 typingFill = PanelLayout::typingFill;
const juce::String dash {juce::CharPointer_UTF8("\xe2\x80\x93")};

const juce::KeyPress up {juce::KeyPress::upKey}, down {juce::KeyPress::downKey}, left {juce::KeyPress::leftKey},
    right {juce::KeyPress::rightKey}, enter {juce::KeyPress::returnKey}, space {juce::KeyPress::spaceKey},
    escape {juce::KeyPress::escapeKey}, backspace {juce::KeyPress::backspaceKey}, pageUp {juce::KeyPress::pageUpKey},
    pageDown {juce::KeyPress::pageDownKey}, tab {juce::KeyPress::tabKey};

/** "12" as the two key presses that type it. */
Keys digits(const juce::String& text)
{
    Keys keys;
    for (auto c : text)
        keys.emplace_back((int)c, juce::ModifierKeys(), c);
    return keys;
}

Keys operator+(Keys a, const Keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TableKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runLoopUntil([this] { return cellText(table(), ccColumn, 9) == "10"; }));
        // The header's first sort comes through the message loop, and sets what was typed by then.
        ASSERT_TRUE(rig.settle());
        focusTable();
    }

    PresetTable& table() { return rig.panel->getPresetTable(); }

    /** The focus on the chosen preset's button: the panel itself leaves it where it is. */
    void focusElsewhere() { rig.presetButton(rig.panel->getSelectedPreset()).grabKeyboardFocus(); }

    void focusTable()
    {
        // The window in front, as the one a user types into is: a list opens only in the
        // foreground application.
        rig.bringToFront();
        table().grabKeyboardFocus();
        ASSERT_TRUE(table().hasKeyboardFocus(false));
        // The window system tells the window it has the keyboard when it gets round to it, and the
        // window then gives it to the control that had it last, or to the panel: the table, from here.
        auto* peer = rig.panel->getPeer();
        peer->handleFocusLoss();
        peer->handleFocusGain();
        ASSERT_TRUE(table().hasKeyboardFocus(false));
    }

    void play(const Keys& keys)
    {
        for (const auto& key : keys)
            press(rig, key);
    }

    /** The value a Ch or CC cell's row holds in the store, for the button that row shows. */
    int stored(int columnId, int row)
    {
        const int button = table().getButtonNumberForRow(row) - 1;
        const auto& mapping = rig.presetsStored()[rig.panel->getSelectedPreset() - 1].buttons[button];
        return columnId == chColumn ? mapping.ch : mapping.cc;
    }

    /** A cell's place on the panel. */
    juce::Rectangle<int> cellOnPanel(int columnId, int row)
    {
        auto& list = table().getTable();
        return rig.panel->getLocalArea(&list, list.getCellPosition(columnId, row, true));
    }

    juce::Colour pixelAt(juce::Point<int> point)
    {
        return rig.panel->createComponentSnapshot(rig.panel->getLocalBounds()).getPixelAt(point.x, point.y);
    }

    juce::String noticeShown() { return rig.panel->getNotice().isVisible() ? rig.panel->getNotice().getText() : ""; }

    /** A click of the left button at a point of the panel, as the window system delivers it. */
    void clickAt(juce::Point<int> point)
    {
        auto* peer = rig.panel->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto position = point.toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position,
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(), 0.0f,
                               0.0f, now + 50);
        EXPECT_TRUE(rig.settle());
    }

    void closeAnyList()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(runLoopUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
    }

    PanelRig rig;
};
} // namespace

TEST_F(TableKeyboard, ArrowsMoveTheCursorOverChAndCcAndStayAtTheEdges)
{
    struct Case
    {
        Cursor from;
        juce::KeyPress key;
        Cursor to;
    };
    const Case cases[] = {
        {{0, chColumn}, up, {0, chColumn}},    {{0, chColumn}, left, {0, chColumn}},
        {{0, chColumn}, right, {0, ccColumn}}, {{0, ccColumn}, right, {0, ccColumn}},
        {{0, ccColumn}, down, {1, ccColumn}},  {{9, ccColumn}, down, {9, ccColumn}},
        {{9, ccColumn}, left, {9, chColumn}},  {{9, chColumn}, down, {9, chColumn}},
        {{5, chColumn}, up, {4, chColumn}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "from row " << c.from.row << ", column " << c.from.columnId << ", key "
                                          << c.key.getTextDescription());
        table().moveCursorTo(c.from.row, c.from.columnId);
        press(rig, c.key);
        EXPECT_EQ(table().getCursor(), c.to);
        EXPECT_EQ(noticeShown(), "") << "the edge says nothing";
        EXPECT_TRUE(table().hasKeyboardFocus(false)) << "an arrow at the edge does not move the focus away";
    }
    EXPECT_FALSE(rig.panel->getPresetStore().canUndo()) << "moving changes no value";
}

TEST_F(TableKeyboard, TheCursorIsDrawnOnBothRowFillsWhileTheTableHasTheFocus)
{
    for (const int row : {0, 1})
    {
        SCOPED_TRACE(row);
        const auto rowFill = juce::Colour(row == 0 ? PanelLayout::firstRowFill : PanelLayout::secondRowFill);
        table().moveCursorTo(row, ccColumn);
        ASSERT_TRUE(rig.settle());
        const auto cell = cellOnPanel(ccColumn, row);
        // The frame between the cell's edge and its list, where the row's fill shows otherwise.
        const juce::Point<int> top {cell.getCentreX(), cell.getY()}, side {cell.getX(), cell.getCentreY()};
        EXPECT_EQ(pixelAt(top), juce::Colour(cursorColour));
        EXPECT_EQ(pixelAt(side), juce::Colour(cursorColour));
        const auto other = cellOnPanel(chColumn, row);
        EXPECT_EQ(pixelAt({other.getCentreX(), other.getY()}), rowFill) << "only the cursor's cell is framed";

        focusElsewhere();
        ASSERT_FALSE(table().hasKeyboardFocus(true));
        EXPECT_EQ(pixelAt(top), rowFill) << "no cursor without the focus";
        focusTable();
    }
}

TEST_F(TableKeyboard, ClickingACellPutsTheCursorThere)
{
    focusElsewhere();
    clickAt(cellOnPanel(ccColumn, 6).getCentre());
    closeAnyList();
    EXPECT_EQ(table().getCursor(), (Cursor {6, ccColumn}));
    EXPECT_TRUE(table().hasKeyboardFocus(false)) << "the click gives the table the keys";
    // The frame shows once keys are used, not for a click, whose place the pointer shows.
    const auto cell = cellOnPanel(ccColumn, 6);
    const juce::Point<int> top {cell.getCentreX(), cell.getY()};
    EXPECT_EQ(pixelAt(top), juce::Colour(PanelLayout::firstRowFill));
    press(rig, up);
    press(rig, down);
    EXPECT_EQ(pixelAt(top), juce::Colour(cursorColour));

    clickAt(cellOnPanel(buttonColumn, 2).getCentre());
    closeAnyList();
    EXPECT_EQ(table().getCursor(), (Cursor {2, ccColumn})) << "the Button column takes the row, keeps the column";

    play(digits("33") + Keys {enter});
    EXPECT_EQ(stored(ccColumn, 2), 33);
}

TEST_F(TableKeyboard, TypedDigitsSetTheValueOrAreRefusedInPlace)
{
    struct Case
    {
        const char* what;
        int columnId, row;
        Keys keys;
        int value;           // in the store and the cell afterwards
        juce::String notice; // on the panel's notice line, or none
    };
    // The defaults: channel 1 everywhere, CC 1 to 10 by row.
    const Case cases[] = {
        {"1 2 Enter", chColumn, 3, digits("12") + Keys {enter}, 12, ""},
        {"1 0 0 Enter", ccColumn, 3, digits("100") + Keys {enter}, 100, ""},
        {"Space sets too", ccColumn, 5, digits("7") + Keys {space}, 7, ""},
        {"number pad", chColumn, 2, Keys {juce::KeyPress(juce::KeyPress::numberPad9), enter}, 9, ""},
        {"leading zero", chColumn, 4, digits("05") + Keys {enter}, 5, ""},
        {"Backspace drops the last digit", chColumn, 1, digits("15") + Keys {backspace} + digits("3") + Keys {enter},
         13, ""},
        {"Escape cancels", ccColumn, 8, digits("55") + Keys {escape}, 9, ""},
        {"17 on Ch", chColumn, 0, digits("17"), 1, "Channel 17 is outside 1" + dash + "16: the channel stays 1"},
        {"128 on CC", ccColumn, 2, digits("128"), 3, "CC 128 is outside 1" + dash + "127: the CC stays 3"},
        {"0 on CC", ccColumn, 6, digits("0") + Keys {enter}, 7, "CC 0 is outside 1" + dash + "127: the CC stays 7"},
        {"three digits on Ch", chColumn, 7, digits("123"), 1, "A channel has at most 2 digits: the channel stays 1"},
        {"four digits on CC", ccColumn, 9, digits("0012"), 10, "A CC has at most 3 digits: the CC stays 10"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.panel->getNotice().hide();
        table().moveCursorTo(c.row, c.columnId);
        const auto stepsBefore = rig.panel->getPresetStore().canUndo();
        play(c.keys);
        EXPECT_EQ(stored(c.columnId, c.row), c.value);
        EXPECT_EQ(cellText(table(), c.columnId, c.row), juce::String(c.value));
        EXPECT_EQ(noticeShown(), c.notice);
        EXPECT_EQ(table().getTypedDigits(), "") << "nothing left half typed";
        EXPECT_EQ(table().getCursor(), (Cursor {c.row, c.columnId}));
        if (c.notice.isNotEmpty() || juce::String(c.what) == "Escape cancels")
        {
            EXPECT_EQ(rig.panel->getPresetStore().canUndo(), stepsBefore) << "a refused value leaves no step";
        }
    }
    EXPECT_EQ(rig.panel->getSelectedPreset(), 1) << "digits typed into the table choose no preset";
}

TEST_F(TableKeyboard, WhatIsTypedShowsInTheCellWhileTyped)
{
    table().moveCursorTo(4, ccColumn);
    play(digits("12"));
    EXPECT_EQ(table().getTypedDigits(), "12");
    const auto cell = cellOnPanel(ccColumn, 4);
    EXPECT_EQ(pixelAt({cell.getRight() - 8, cell.getCentreY()}), juce::Colour(typingFill));
    EXPECT_EQ(stored(ccColumn, 4), 5) << "not set before Enter";

    press(rig, enter);
    EXPECT_NE(pixelAt({cell.getRight() - 8, cell.getCentreY()}), juce::Colour(typingFill));
    EXPECT_EQ(stored(ccColumn, 4), 12);
}

TEST_F(TableKeyboard, EnterOrSpaceWithNothingTypedOpensTheCellsList)
{
    for (const auto& opener : {enter, space})
    {
        SCOPED_TRACE(opener.getTextDescription());
        table().moveCursorTo(2, chColumn);
        const int before = stored(chColumn, 2);
        press(rig, opener);
        auto& box = cellEditor(table(), chColumn, 2)->getComboBox();
        ASSERT_TRUE(runLoopUntil([&] { return box.isPopupActive(); }));
        // The list's own keys: the next item, and Return chooses it.
        play({down, enter});
        ASSERT_TRUE(runLoopUntil([&] { return !box.isPopupActive(); }));
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(stored(chColumn, 2), before + 1);
        EXPECT_EQ(box.getText(), juce::String(before + 1));
    }
}

TEST_F(TableKeyboard, ATypedValueIsOneUndoStepAsAListPickIs)
{
    table().moveCursorTo(3, chColumn);
    play(digits("12") + Keys {enter});
    ASSERT_EQ(stored(chColumn, 3), 12);

    press(rig, ctrl('z'));
    EXPECT_EQ(stored(chColumn, 3), 1);
    EXPECT_EQ(cellText(table(), chColumn, 3), "1");
    EXPECT_FALSE(rig.panel->getPresetStore().canUndo()) << "one step, and it is gone";

    press(rig, ctrl('y'));
    EXPECT_EQ(stored(chColumn, 3), 12);

    // The same value typed again is no step.
    play(digits("12") + Keys {enter});
    press(rig, ctrl('z'));
    EXPECT_EQ(stored(chColumn, 3), 1);
    EXPECT_FALSE(rig.panel->getPresetStore().canUndo());
}

TEST_F(TableKeyboard, PageUpAndPageDownChangeThePresetUnderTheCursor)
{
    table().moveCursorTo(6, ccColumn);
    struct Case
    {
        Keys keys;
        int preset;
    };
    const Case cases[] = {
        {{pageDown}, 2},      {{pageDown, pageDown}, 4},
        {{pageUp}, 3},        {Keys(6, pageDown), 9},
        {{pageDown}, 9}, // no preset after 9
        {Keys(9, pageUp), 1}, {{pageUp}, 1},
    };
    for (const auto& c : cases)
    {
        play(c.keys);
        EXPECT_EQ(rig.panel->getSelectedPreset(), c.preset);
        EXPECT_TRUE(rig.presetButton(c.preset).getToggleState());
        EXPECT_EQ(rig.panel->getPresetStore().getCurrentPreset(), c.preset);
        EXPECT_EQ(table().getCursor(), (Cursor {6, ccColumn}));
        EXPECT_EQ(table().getTitle(), "Preset " + juce::String(c.preset) + " mappings");
    }

    // What is typed lands in the preset it was typed in.
    play(digits("42") + Keys {pageDown} + digits("43") + Keys {enter});
    EXPECT_EQ(rig.presetsStored()[0].buttons[6].cc, 42);
    EXPECT_EQ(rig.presetsStored()[1].buttons[6].cc, 43);
    EXPECT_EQ(rig.panel->getSelectedPreset(), 2);

    // Elsewhere on the panel the digits choose the preset.
    focusElsewhere();
    press(rig, juce::KeyPress('5'));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 5);
}

TEST_F(TableKeyboard, InASortedTableTheValueLandsOnTheButtonTheRowShows)
{
    table().getTable().getHeader().setSortColumnId(ccColumn, false);
    ASSERT_TRUE(runLoopUntil([this] { return table().getButtonNumberForRow(0) == 10; }));
    ASSERT_TRUE(rig.settle());

    table().moveCursorTo(0, chColumn);
    play(digits("7") + Keys {down} + digits("8") + Keys {enter});
    const auto& buttons = rig.presetsStored()[0].buttons;
    EXPECT_EQ(buttons[9].ch, 7) << "row 0 shows button 10";
    EXPECT_EQ(buttons[8].ch, 8) << "row 1 shows button 9";
    for (int button = 0; button < 8; ++button)
        EXPECT_EQ(buttons[button].ch, 1) << button;
    EXPECT_EQ(cellText(table(), chColumn, 0), "7");
    EXPECT_EQ(cellText(table(), chColumn, 1), "8");
}

TEST_F(TableKeyboard, WhatWasTypedLandsOnItsButtonAndPresetWhateverChangesUnderIt)
{
    // Row 3 shows button 4 until the rows are sorted backwards by CC.
    table().moveCursorTo(3, ccColumn);
    play(digits("88"));
    table().getTable().getHeader().setSortColumnId(ccColumn, false);
    // Set before the sort, so button 4 sorts first with the highest CC.
    ASSERT_TRUE(runLoopUntil([this] { return table().getButtonNumberForRow(0) == 4; }));
    EXPECT_EQ(rig.presetsStored()[0].buttons[3].cc, 88);
    EXPECT_EQ(table().getTypedDigits(), "");

    // Preset 1 shown until a preset button is chosen, as a click on it would.
    const int button = rig.panel->getPresetStore().getButtonIndexForRow(3);
    play(digits("66"));
    rig.presetButton(4).setToggleState(true, juce::sendNotificationSync);
    ASSERT_EQ(rig.panel->getSelectedPreset(), 4);
    EXPECT_EQ(rig.presetsStored()[0].buttons[button].cc, 66);
    EXPECT_NE(rig.presetsStored()[3].buttons[button].cc, 66);
}

TEST_F(TableKeyboard, LeavingTheCellSetsWhatWasTyped)
{
    struct Case
    {
        const char* what;
        Keys keys;
        int row, value;
    };
    // Typed, then the cursor moves or the focus goes: the value is set, never dropped unseen.
    const Case cases[] = {
        {"arrow", digits("11") + Keys {down}, 0, 11},
        {"Tab", digits("14") + Keys {tab}, 1, 14},
        {"a command key", digits("6") + Keys {ctrl('c')}, 2, 6},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        focusTable();
        table().moveCursorTo(row++, chColumn);
        play(c.keys);
        EXPECT_EQ(stored(chColumn, c.row), c.value);
        EXPECT_EQ(table().getTypedDigits(), "");
        if (c.keys.back() == tab)
        {
            EXPECT_FALSE(table().hasKeyboardFocus(false)) << "Tab moved the focus on";
        }
    }
}

TEST_F(TableKeyboard, AScreenReaderFindsEachCellsTitleAndValue)
{
    table().getTable().getHeader().setSortColumnId(ccColumn, false);
    ASSERT_TRUE(runLoopUntil([this] { return table().getButtonNumberForRow(0) == 10; }));
    table().moveCursorTo(3, ccColumn);
    play(digits("77") + Keys {enter});
    ASSERT_TRUE(rig.settle());

    auto* tableHandler = table().getTable().getAccessibilityHandler();
    ASSERT_NE(tableHandler, nullptr);
    EXPECT_EQ(tableHandler->getTitle(), "Preset 1 mappings");
    ASSERT_NE(tableHandler->getTableInterface(), nullptr);

    struct Case
    {
        int row, columnIndex;
        const char* title;
        const char* value;
    };
    const Case cases[] = {
        {0, 0, "10", "Button 10"}, {0, 1, "Button 10, channel", "1"}, {0, 2, "Button 10, CC", "10"},
        {3, 0, "07", "Button 7"},  {3, 2, "Button 7, CC", "77"},      {9, 1, "Button 1, channel", "1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        // As a screen reader reaches a cell: through the table's handler.
        const auto* cell = tableHandler->getTableInterface()->getCellHandler(c.row, c.columnIndex);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getRole(), juce::AccessibilityRole::cell);
        EXPECT_EQ(cell->getTitle(), c.title);
        ASSERT_NE(cell->getValueInterface(), nullptr);
        EXPECT_EQ(cell->getValueInterface()->getCurrentValueAsString(), c.value);
    }

    // The table itself, which has the focus, reads the cell the keys act on.
    auto* focused = table().getAccessibilityHandler();
    ASSERT_NE(focused, nullptr);
    ASSERT_NE(focused->getValueInterface(), nullptr);
    EXPECT_EQ(focused->getValueInterface()->getCurrentValueAsString(), "Button 7, CC: 77");
    play(digits("5"));
    EXPECT_EQ(focused->getValueInterface()->getCurrentValueAsString(), "Button 7, CC: typing 5");
    play({escape, left});
    EXPECT_EQ(focused->getValueInterface()->getCurrentValueAsString(), "Button 7, channel: 1");

    press(rig, pageDown);
    EXPECT_EQ(tableHandler->getTitle(), "Preset 2 mappings");
    EXPECT_EQ(table().getAccessibilityHandler()->getTitle(), "Preset 2 mappings") << "the focused component too";
}

namespace
{
struct CellValue
{
    int row, columnId, value;
};

/** The keys that take a fresh panel's presets to `wanted`, from the table with the focus and its
    cursor on the first Ch cell: per preset PageDown, then the nearest cell still to set, reached by
    arrows, its digits typed; moving on sets them, and the last one takes an Enter. */
Keys keysToReach(const juce::Array<Preset>& fresh, const juce::Array<Preset>& wanted)
{
    Keys keys;
    Cursor at;
    for (int preset = 0; preset < wanted.size(); ++preset)
    {
        if (preset > 0)
            keys.push_back(pageDown);

        std::vector<CellValue> toSet;
        for (int row = 0; row < wanted[preset].buttons.size(); ++row)
        {
            const auto &from = fresh[preset].buttons[row], &to = wanted[preset].buttons[row];
            if (from.ch != to.ch)
                toSet.push_back({row, chColumn, to.ch});
            if (from.cc != to.cc)
                toSet.push_back({row, ccColumn, to.cc});
        }

        while (!toSet.empty())
        {
            const auto distance = [&at](const CellValue& cell)
            { return std::abs(cell.row - at.row) + std::abs(cell.columnId - at.columnId); };
            const auto nearest = std::min_element(
                toSet.begin(), toSet.end(), [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
            const auto cell = *nearest;
            toSet.erase(nearest);

            for (; at.row < cell.row; ++at.row)
                keys.push_back(down);
            for (; at.row > cell.row; --at.row)
                keys.push_back(up);
            for (; at.columnId < cell.columnId; ++at.columnId)
                keys.push_back(right);
            for (; at.columnId > cell.columnId; --at.columnId)
                keys.push_back(left);
            keys = keys + digits(juce::String(cell.value));
        }
    }
    keys.push_back(enter);
    return keys;
}
} // namespace

TEST_F(TableKeyboard, AllNinetyValuesOfAFileByKeyboardAloneAndWhatTheMouseNeeds)
{
    const auto file = juce::File(PENTRIX_TEST_FIXTURES).getSiblingFile("alsa").getChildFile("distinct-presets.xml");
    PresetStore fromFile;
    ASSERT_TRUE(fromFile.load(file).wasOk()) << file.getFullPathName();
    const auto wanted = fromFile.getPresets();
    const auto fresh = rig.presetsStored();

    const auto keys = keysToReach(fresh, wanted);
    play(keys);
    EXPECT_TRUE(samePresets(rig.presetsStored(), wanted));

    // The mouse: a click opens a cell's list and a click picks the value; the list opens with the
    // value shown in view, and each further list's height of items away takes one scroll. A preset
    // button's click per preset after the first.
    table().moveCursorTo(0, ccColumn);
    press(rig, enter);
    auto& box = cellEditor(table(), ccColumn, 0)->getComboBox();
    ASSERT_TRUE(runLoopUntil([&] { return box.isPopupActive(); }));
    auto* list = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(list, nullptr);
    // The list's items are as high as the box's text.
    const int itemsInView = list->getHeight() / (box.getHeight() - 2);
    closeAnyList();

    int changed = 0, scrolls = 0;
    for (int preset = 0; preset < wanted.size(); ++preset)
        for (int button = 0; button < wanted[preset].buttons.size(); ++button)
            for (const auto& [from, to] :
                 {std::pair {fresh[preset].buttons[button].ch, wanted[preset].buttons[button].ch},
                  std::pair {fresh[preset].buttons[button].cc, wanted[preset].buttons[button].cc}})
                if (from != to)
                {
                    ++changed;
                    const int beyondView = std::abs(to - from) - itemsInView / 2;
                    scrolls += beyondView > 0 ? (beyondView + itemsInView - 1) / itemsInView : 0;
                }
    const int clicks = 2 * changed + (wanted.size() - 1);

    std::printf("[ figures  ] %s: %d values differ from the defaults; by keyboard %d keys (from the table "
                "with the focus); by mouse %d clicks and %d scrolls (%d list items in view)\n",
                file.getFileName().toRawUTF8(), changed, (int)keys.size(), clicks, scrolls, itemsInView);
}
