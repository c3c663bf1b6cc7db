// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetTable.h"

#include "CommandRegistry.h"

#include "DefaultDocument.h"
#include "PanelLayout.h"

#include <utility>

namespace pentrix::app
{
namespace
{
// Shows the current preset's rows from the store and lets mouse, keyboard and screen reader change
// them. Typed digits gather in one string that belongs to the cursor's cell; they are set before
// the cursor, the preset, the row order or the focus moves, since a later write would hit another
// cell. Typed values and list picks meet in the cell's combo box, whose change callback writes to
// the store through the column's kind. Store changes come back through presetsChanged, which
// redraws at once, later or not at all.
const PresetTable::EditorKind channelKind {
    core::columnInfo(core::Column::channel),
    &PresetTable::getCh,
    &PresetTable::setCh,
};
// The two kinds differ in their column and their pair of accessors. Cell editors keep a reference
// to one of them, which works because both live as long as the program.
const PresetTable::EditorKind ccKind {
    core::columnInfo(core::Column::cc),
    &PresetTable::getCC,
    &PresetTable::setCC,
};

constexpr juce::uint32 cursorColour = PanelLayout::cellCursor;
constexpr juce::uint32 typingFill = PanelLayout::typingFill;

/** "Channel 17 is outside 1–16". */
juce::String outsideRange(const PresetTable::EditorKind& kind, int value)
{
    // The dash goes in as UTF-8 through CharPointer_UTF8, because juce::String's plain char
    // constructor expects ASCII.
    return juce::String(kind.spokenName()) + " " + juce::String(value) + " is outside 1" +
           juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")) + juce::String(kind.maxValue());
}

/** A read-only value a screen reader reads as it is shown. */
class ShownText : public juce::AccessibilityTextValueInterface
{
public:
    explicit ShownText(std::function<juce::String()> textToRead) : read(std::move(textToRead)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return read(); }
    void setValueAsString(const juce::String&) override {}

private:
    std::function<juce::String()> read;
};

/** What a screen reader reads of a component: a title and a value, both as shown when asked. */
class ReadHandler : public juce::AccessibilityHandler
{
public:
    // Title and value are functions called at each question rather than stored strings, so a cell
    // that has been given another row still reads correctly. They capture the component, which
    // owns its handler and so outlives it.
    ReadHandler(juce::Component& shown, juce::AccessibilityRole shownRole, std::function<juce::String()> titleToRead,
                std::function<juce::String()> value, juce::AccessibilityActions componentActions = {})
        : juce::AccessibilityHandler(shown, shownRole, std::move(componentActions),
                                     {std::make_unique<ShownText>(std::move(value))}),
          title(std::move(titleToRead))
    {
    }

    juce::String getTitle() const override { return title(); }

private:
    std::function<juce::String()> title;
};

} // namespace

//==============================================================================
PresetTable::PresetTable(core::PresetStore& storeToShow) : store(storeToShow)
{
    addAndMakeVisible(table);
    table.setModel(this);
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table.setOutlineThickness(1);
    // The cursor takes the keys, not the list's own row selection.
    table.setWantsKeyboardFocus(false);
    setWantsKeyboardFocus(true);
    setDescription("Arrow keys choose a cell; digits and Enter set its value, Enter alone opens its list, "
                   "Page Up and Page Down change the preset");

    for (const auto& column : core::DefaultDocument::tableColumns())
        table.getHeader().addColumn(column.name, column.id, column.width, 50, 400,
                                    juce::TableHeaderComponent::defaultFlags);

    // The rows start in ascending order of column 1, the column ButtonCell draws.
    table.getHeader().setSortColumnId(1, true);
    store.addListener(this);
    showTitle();
}

PresetTable::~PresetTable()
{
    store.removeListener(this);
}

void PresetTable::showPreset(int preset)
{
    // What was typed belongs to the preset it was typed in.
    setTypedValue();
    store.showPreset(preset);
    refreshTable();
}

void PresetTable::showTitle()
{
    // Both the component and the inner table carry the title, as a screen reader can meet either.
    const auto title = "Preset " + juce::String(store.getCurrentPreset()) + " mappings";
    setTitle(title);
    table.setTitle(title);
}

void PresetTable::presetsChanged(core::PresetStore::Change change)
{
    // An edit needs no redraw here: a value picked or typed already shows in its box, and a cell
    // out of view reads the store when it is next refreshed.
    switch (change)
    {
        case core::PresetStore::Change::replaced:
            refreshTable();
            break;
        case core::PresetStore::Change::dumpArrived:
            // Dumps may come in a burst: the rows are redrawn once the window has time.
            triggerAsyncUpdate();
            break;
        case core::PresetStore::Change::edited:
        case core::PresetStore::Change::holdsChanged:
            break;
    }
}

//==============================================================================
int PresetTable::getButtonNumberForRow(int rowNumber) const
{
    // The store counts from 0 and people from 1; an index of -1, for a row that shows nothing,
    // becomes 0.
    return store.getButtonIndexForRow(rowNumber) + 1;
}

juce::String PresetTable::getNameForRow(int rowNumber) const
{
    const auto mapping = store.getMappingForRow(rowNumber);
    if (!mapping)
        return {};

    // A value of 0 means none is set, so a row can read "Button 4, channel 12, no CC".
    const auto spoken = [](const char* name, int value)
    { return value > 0 ? juce::String(name) + " " + juce::String(value) : "no " + juce::String(name); };

    return "Button " + juce::String(getButtonNumberForRow(rowNumber)) + ", " + spoken("channel", mapping->ch) + ", " +
           spoken("CC", mapping->cc);
}

//==============================================================================
void PresetTable::resized()
{
    table.setBounds(getLocalBounds().reduced(8));
}

int PresetTable::getNumRows()
{
    return store.getRowCount();
}

void PresetTable::paintRowBackground(juce::Graphics& g, int rowNumber, int, int, bool)
{
    g.fillAll(juce::Colour(rowNumber % 2 != 0 ? PanelLayout::secondRowFill : PanelLayout::firstRowFill));
}

void PresetTable::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawText(store.getTextForRow(rowNumber, core::columnOf(columnId)), 2, 0, width - 4, height,
               juce::Justification::centredLeft, true);
}

void PresetTable::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    // JUCE passes column 0 when no column is sorted.
    if (newSortColumnId == 0 || store.getRowCount() == 0)
        return;

    // What was typed belongs to the button its row showed.
    setTypedValue();
    store.sortRows(core::columnOf(newSortColumnId), isForwards);
    // The cursor keeps its row number, not its button, so after a sort it may stand on another
    // button.
    refreshTable();
}

juce::Component* PresetTable::refreshComponentForCell(int rowNumber, int columnId, bool,
                                                      juce::Component* existingComponentToUpdate)
{
    // The Button and CC columns are picked out by name; whatever is left gets a channel editor.
    if (core::columnOf(columnId) == core::Column::button)
    {
        auto* cell = dynamic_cast<ButtonCell*>(existingComponentToUpdate);
        if (cell == nullptr)
        {
            // The table hands over ownership of the old component, so one of the wrong type is
            // deleted before it is replaced. Deleting null, for a cell that had none, does
            // nothing.
            delete existingComponentToUpdate;
            cell = new ButtonCell(*this);
        }
        cell->setRow(rowNumber);
        return cell;
    }

    if (core::columnOf(columnId) == core::Column::cc)
        return refreshEditor<CcCellEditor>(existingComponentToUpdate, rowNumber, columnId);

    return refreshEditor<ChannelCellEditor>(existingComponentToUpdate, rowNumber, columnId);
}

const juce::PopupMenu& PresetTable::valueList(const EditorKind& kind)
{
    // Filled at the first request for a column and kept. Each entry's id is its value, so a box's
    // selected id can be written to the store as it is; ids start at 1 because JUCE uses 0 for
    // nothing selected. References into a std::map stay valid when the other column's list is
    // added.
    auto& list = valueLists[kind.columnId()];
    if (list.getNumItems() == 0)
        for (int value = 1; value <= kind.maxValue(); ++value)
            list.addItem(value, juce::String(value));
    return list;
}

template <typename Editor>
juce::Component* PresetTable::refreshEditor(juce::Component* existing, int rowNumber, int columnId)
{
    // The cast also fails for an editor of the other value column. That matters because an
    // editor's kind is fixed when it is made and cannot be switched on reuse.
    auto* editor = dynamic_cast<Editor*>(existing);

    // The table owns whatever comes back, so what is not returned must go here.
    if (editor == nullptr)
    {
        delete existing;
        editor = new Editor(*this);
    }

    editor->setRowAndColumn(rowNumber, columnId);
    return editor;
}

int PresetTable::getColumnAutoSizeWidth(int columnId)
{
    // Measured with the font paintCell uses. The widest text counts as at least 24, plus 8 for
    // margins: a text 40 wide gives 48, and a table without rows gives 32.
    int widest = 24;

    for (int row = getNumRows(); --row >= 0;)
        widest = juce::jmax(widest, font.getStringWidth(store.getTextForRow(row, core::columnOf(columnId))));

    return widest + 8;
}

void PresetTable::handleAsyncUpdate()
{
    refreshTable();
}

void PresetTable::refreshTable()
{
    // A row whose index stays put is not repainted by the table, yet its painted text may
    // have changed.
    table.updateContent();
    table.repaint();
    showTitle();
    // The row count may have shrunk under the cursor.
    repaint();
}

//==============================================================================
const PresetTable::EditorKind& PresetTable::cursorKind() const
{
    // Any column id but the CC one counts as the channel, so there is a kind to return whatever
    // the cursor holds.
    return cursor.columnId == ccKind.columnId() ? ccKind : channelKind;
}

juce::Rectangle<int> PresetTable::cursorArea() const
{
    // An empty area tells paintOverChildren to draw nothing, as when the rows have shrunk above
    // the cursor.
    if (cursor.row > lastRow())
        return {};
    // The table gives the cell's place relative to itself; adding its position, the margin of 8
    // set in resized, turns that into this component's coordinates.
    return table.getCellPosition(cursor.columnId, cursor.row, true) + table.getPosition();
}

void PresetTable::moveCursorTo(int row, int columnId)
{
    // Must come first: setTypedValue writes to the cell the cursor is on, which has to be the one
    // being left.
    setTypedValue();
    // With ten rows, row 12 becomes 9 and row -1 becomes 0. Without rows lastRow is -1, so the
    // inner jmax keeps the upper limit from falling below the lower one and the cursor rests at 0.
    cursor.row = juce::jlimit(0, juce::jmax(0, lastRow()), row);
    cursor.columnId = columnId == ccKind.columnId() ? ccKind.columnId() : channelKind.columnId();
    table.scrollToEnsureRowIsOnscreen(cursor.row);
    showCursorChange();
}

void PresetTable::moveCursorBy(int rows, int columns)
{
    // At an edge the cursor stays where it is.
    moveCursorTo(cursor.row + rows, juce::jlimit(channelKind.columnId(), ccKind.columnId(), cursor.columnId + columns));
}

void PresetTable::cellClicked(int rowNumber, int columnId, const juce::MouseEvent&)
{
    // The Button column is no cursor column: its row is taken, the column kept.
    cursorClicked(rowNumber, core::columnOf(columnId) == core::Column::button ? cursor.columnId : columnId);
}

// Typed digits are still set by a click, through moveCursorTo, before the cursor leaves their
// cell.
void PresetTable::cursorClicked(int row, int columnId)
{
    // A pointer's user sees where they clicked; the frame shows once keys are used.
    moveCursorTo(row, columnId);
    cursorShown = false;
    repaint();
}

bool PresetTable::keyPressed(const juce::KeyPress& key)
{
    // Returning false passes the key on to the parent components, so an empty table swallows
    // nothing.
    if (getNumRows() == 0)
        return false;

    // The first key after a click brings the frame back; the repaint is needed only if it was
    // hidden.
    if (!std::exchange(cursorShown, true))
        repaint();

    const bool typing = typed.isNotEmpty();
    const auto command = CommandRegistry::find(key, Command::Where::table);
    // A key without a table command falls back to save, which has no case here and so ends in
    // default. The cases below are therefore reached only with a real command, which is why the
    // preset step can dereference it.
    switch (command.value_or(CommandId::save))
    {
        case CommandId::typeDigit:
            typeDigit(CommandRegistry::digitOf(key));
            return true;
        case CommandId::cellUp:
            moveCursorBy(-1, 0);
            return true;
        case CommandId::cellDown:
            moveCursorBy(1, 0);
            return true;
        case CommandId::cellLeft:
            moveCursorBy(0, -1);
            return true;
        case CommandId::cellRight:
            moveCursorBy(0, 1);
            return true;
        case CommandId::setOrOpen:
            if (typing)
                setTypedValue();
            else
                openCursorList();
            return true;
        case CommandId::forgetTyped:
            // With nothing typed this key has no work here and goes on to the parents, as
            // eraseDigit's does.
            if (!typing)
                break;
            forgetTyped();
            return true;
        case CommandId::eraseDigit:
            if (!typing)
                break;
            // "12" becomes "1"; removing the only digit ends the typing and the cell shows its
            // value again.
            typed = typed.dropLastCharacters(1);
            showCursorChange();
            return true;
        case CommandId::previousPreset:
        case CommandId::nextPreset:
            // The digits are set before the step is asked for, while the store still shows the
            // preset they were typed in.
            setTypedValue();
            if (onPresetStep)
                onPresetStep(*command == CommandId::previousPreset ? -1 : 1);
            return true;
        default:
            break;
    }

    // Tab, a command key or anything else: what was typed is not lost on the way.
    setTypedValue();
    return false;
}

void PresetTable::typeDigit(int digit)
{
    const auto& kind = cursorKind();
    // With a largest channel of 16, "1" then "7" gives 17, which has two digits but is out of
    // range; "0", "1", "6" fails on length at the third digit. A refusal drops all the digits
    // typed, not just the last. A leading 0 is let in here and judged in setTypedValue.
    const auto digits = typed + juce::String(digit);

    // Refused at once: no further digit could bring it back into range.
    if (digits.length() > juce::String(kind.maxValue()).length())
        refuse("A " + juce::String(kind.cellName()) + " has at most " +
               juce::String(juce::String(kind.maxValue()).length()) + " digits");
    else if (digits.getIntValue() > kind.maxValue())
        refuse(outsideRange(kind, digits.getIntValue()));
    else
    {
        typed = digits;
        showCursorChange();
    }
}

// Writes the digits through the cell's combo box when the cell has a component. The notification
// is synchronous, so the store has the value before the caller goes on to move the cursor, sort or
// change the preset. A row scrolled out of view has no component, and its value goes straight to
// the store.
void PresetTable::setTypedValue()
{
    if (typed.isEmpty())
        return;

    const auto& kind = cursorKind();
    const int value = typed.getIntValue();
    // Cleared after the number is read but before it is written, so a call that leads back here
    // during the write finds nothing typed and does not set it twice.
    forgetTyped();

    // Only the lower limit is left to check, for input such as "0" or "00"; typeDigit has already
    // held the upper one.
    if (value < 1)
    {
        refuse(outsideRange(kind, value));
        return;
    }

    // Through the cell's list, as a pick is: one step to undo, and nothing when it is the same.
    if (auto* editor = dynamic_cast<ValueCellEditor*>(table.getCellComponent(cursor.columnId, cursor.row)))
        editor->getComboBox().setSelectedId(value, juce::sendNotificationSync);
    else
        (this->*kind.write)(cursor.row, value);
}

void PresetTable::forgetTyped()
{
    typed.clear();
    showCursorChange();
}

void PresetTable::refuse(const juce::String& what)
{
    // Forgotten first, so that a screen reader asking for the cursor's value hears the one that
    // stays. The notice then reads like "Channel 17 is outside 1–16: the channel stays 5".
    forgetTyped();

    const auto& kind = cursorKind();
    const int value = (this->*kind.read)(cursor.row);
    const auto stays = value > 0 ? juce::String(kind.cellName()) + " stays " + juce::String(value)
                                 : juce::String(kind.cellName()) + " stays empty";
    if (onRefused)
        onRefused(what + ": the " + stays);
}

void PresetTable::openCursorList()
{
    // Does nothing when the cell has no component, as for a row scrolled out of view.
    if (auto* editor = dynamic_cast<ValueCellEditor*>(table.getCellComponent(cursor.columnId, cursor.row)))
        editor->getComboBox().showPopup();
}

juce::String PresetTable::describeCursor() const
{
    if (cursor.row > lastRow())
        return {};
    const auto& kind = cursorKind();
    const int value = (this->*kind.read)(cursor.row);
    // Typing takes precedence over the stored value: "Button 4, channel: typing 1" turns into
    // "Button 4, channel: 12" once 12 is set.
    return "Button " + juce::String(getButtonNumberForRow(cursor.row)) + ", " + kind.cellName() + ": " +
           (typed.isNotEmpty() ? "typing " + typed
            : value > 0        ? juce::String(value)
                               : juce::String("empty"));
}

std::unique_ptr<juce::AccessibilityHandler> PresetTable::createAccessibilityHandler()
{
    // With the focus, the table tells which cell the keys act on.
    return std::make_unique<ReadHandler>(
        *this, juce::AccessibilityRole::group, [this] { return getTitle(); }, [this] { return describeCursor(); });
}

void PresetTable::showCursorChange()
{
    repaint();
    // The handler can be null, for instance while the component is not on screen.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}

void PresetTable::focusGained(FocusChangeType cause)
{
    // Focus that comes by Tab or from code shows the frame at once; focus by a click leaves it
    // hidden until a key is pressed.
    cursorShown = cause != focusChangedByMouseClick;
    repaint();
}

void PresetTable::focusLost(FocusChangeType)
{
    // A click or a Tab elsewhere sets what was typed rather than dropping it unseen.
    setTypedValue();
    repaint();
}

void PresetTable::paintOverChildren(juce::Graphics& g)
{
    const auto area = cursorArea();
    // Drawn after the children, so that it lies over the combo boxes. The frame needs both focus
    // and keyboard use, but typed digits are shown regardless.
    if (area.isEmpty() || !((cursorShown && hasKeyboardFocus(true)) || typed.isNotEmpty()))
        return;

    if (typed.isNotEmpty())
    {
        // The filled box covers the cell's current value while digits are typed; "1" appears as
        // "1_".
        const auto box = area.reduced(2);
        g.setColour(juce::Colour(typingFill));
        g.fillRect(box);
        g.setColour(juce::Colours::white);
        g.setFont(font.withHeight(15.0f));
        g.drawText(typed + "_", box.reduced(6, 0), juce::Justification::centredLeft, true);
    }

    g.setColour(juce::Colour(cursorColour));
    g.drawRect(area, 2);
}

//==============================================================================
int PresetTable::getCh(int rowNumber) const
{
    const auto mapping = store.getMappingForRow(rowNumber);
    // 0 stands for a missing mapping as well as for an unset channel, and selects nothing in the
    // combo box.
    return mapping ? mapping->ch : 0;
}

void PresetTable::setCh(int rowNumber, int channel)
{
    // No range check is made here: the lists and the typing code bound their values beforehand.
    store.edit(rowNumber, core::PresetStore::Column::channel, channel);
}

int PresetTable::getCC(int rowNumber) const
{
    const auto mapping = store.getMappingForRow(rowNumber);
    return mapping ? mapping->cc : 0;
}

void PresetTable::setCC(int rowNumber, int ccNumber)
{
    store.edit(rowNumber, core::PresetStore::Column::cc, ccNumber);
}

//==============================================================================
PresetTable::ValueCellEditor::ValueCellEditor(PresetTable& ownerToUse, const EditorKind& kindToUse)
    : owner(ownerToUse), kind(kindToUse)
{
    addAndMakeVisible(comboBox);
    // A copy of the column's list: twenty cells making their own 1,430 entries cost the first frame
    // a millisecond.
    *comboBox.getRootMenu() = owner.valueList(kind);

    comboBox.addListener(this);
    // The box leaves the keyboard to the table, whose cursor would otherwise lose the keys after a
    // click.
    comboBox.setWantsKeyboardFocus(false);
    // A click on the box puts the cursor on its cell too.
    comboBox.addMouseListener(this, true);
    comboBox.setTooltip(CommandRegistry::keyName(CommandId::copyPreset) + " copies this preset, " +
                        CommandRegistry::keyName(CommandId::pastePreset) + " pastes one over it");
}

PresetTable::ValueCellEditor::~ValueCellEditor()
{
    comboBox.removeMouseListener(this);
    comboBox.removeListener(this);
}

juce::String PresetTable::ValueCellEditor::getCellTitle() const
{
    return "Button " + juce::String(owner.getButtonNumberForRow(row)) + ", " + kind.cellName();
}

// Also called for clicks on the combo box, through the mouse listener added in the constructor.
void PresetTable::ValueCellEditor::mouseDown(const juce::MouseEvent&)
{
    owner.cursorClicked(row, kind.columnId());
}

std::unique_ptr<juce::AccessibilityHandler> PresetTable::ValueCellEditor::createAccessibilityHandler()
{
    return std::make_unique<ReadHandler>(
        *this, juce::AccessibilityRole::cell, [this] { return getCellTitle(); }, [this] { return comboBox.getText(); },
        juce::AccessibilityActions()
            .addAction(juce::AccessibilityActionType::focus, [this] { owner.moveCursorTo(row, kind.columnId()); })
            .addAction(juce::AccessibilityActionType::press, [this] { comboBox.showPopup(); }));
}

// The column is ignored, because the editor's kind already fixes it.
void PresetTable::ValueCellEditor::setRowAndColumn(int newRow, int)
{
    // Row components are recycled as the table scrolls, so the row lives here and is
    // refreshed on every re-targeting; the box shows it without writing it back.
    row = newRow;
    comboBox.setSelectedId((owner.*kind.read)(row), juce::dontSendNotification);
    comboBox.setTitle(juce::String(kind.spokenName()) + " of button " + juce::String(owner.getButtonNumberForRow(row)));
}

void PresetTable::ValueCellEditor::resized()
{
    comboBox.setBounds(getLocalBounds().reduced(2));
}

void PresetTable::ValueCellEditor::comboBoxChanged(juce::ComboBox*)
{
    // Runs for a pick from the list and for a typed value alike. An id of 0 means nothing is
    // selected and is not written, so a cell cannot be emptied this way.
    const int value = comboBox.getSelectedId();
    if (value > 0)
        (owner.*kind.write)(row, value);
}

PresetTable::ChannelCellEditor::ChannelCellEditor(PresetTable& ownerToUse) : ValueCellEditor(ownerToUse, channelKind) {}

PresetTable::CcCellEditor::CcCellEditor(PresetTable& ownerToUse) : ValueCellEditor(ownerToUse, ccKind) {}

//==============================================================================
PresetTable::ButtonCell::ButtonCell(PresetTable& ownerToUse) : owner(ownerToUse)
{
    // Clicks go to the row, which selects it as before.
    setInterceptsMouseClicks(false, false);
}

void PresetTable::ButtonCell::setRow(int newRow)
{
    row = newRow;
    // The text is read from the store while painting, so a new row needs only a repaint.
    repaint();
}

juce::String PresetTable::ButtonCell::getText() const
{
    return owner.getStore().getTextForRow(row, core::PresetStore::Column::button);
}

void PresetTable::ButtonCell::paint(juce::Graphics& g)
{
    // Uses the table's own paintCell, so this column keeps the same font, colour and margins.
    owner.paintCell(g, row, 1, getWidth(), getHeight(), false);
}

std::unique_ptr<juce::AccessibilityHandler> PresetTable::ButtonCell::createAccessibilityHandler()
{
    // The title is the text as drawn, while the value is the button number, and both follow the
    // row the cell has at that moment.
    return std::make_unique<ReadHandler>(
        *this, juce::AccessibilityRole::cell, [this] { return getText(); },
        [this] { return "Button " + juce::String(owner.getButtonNumberForRow(row)); });
}
} // namespace pentrix::app
