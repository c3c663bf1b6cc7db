// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableWidgets.h"

#include "DefaultDocument.h"
#include "GuardedMidiOutput.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "SysexCodec.h"

#include <algorithm>
#include <vector>

namespace
{
// Shows one preset's buttons as a sortable table with a combo box for each editable value. Rows
// come from the element showRows was last given, in the default or the master document, while
// separate records feed uploads and saved files. An edit goes to both the shown element and the
// record of currentPreset. An incoming dump is decoded into the records first, written from there
// to the master document, and the view then moves to that document. Sorting stores a view order
// for the element and leaves its children where they are, so a child's position still gives its
// button number.
class ComboBoxTextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ComboBoxTextValue(juce::ComboBox& box) : comboBox(box) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return comboBox.getText(); }
    void setValueAsString(const juce::String&) override {}

private:
    juce::ComboBox& comboBox;
};

// Presents a combo box to assistive technology: press and show-menu both open the popup, and the
// current text is exposed as a read-only value, so a choice is made through the popup.
class TitledComboBoxHandler : public juce::AccessibilityHandler
{
public:
    explicit TitledComboBoxHandler(juce::ComboBox& box)
        : juce::AccessibilityHandler(
              box, juce::AccessibilityRole::comboBox,
              juce::AccessibilityActions()
                  .addAction(juce::AccessibilityActionType::press, [&box] { box.showPopup(); })
                  .addAction(juce::AccessibilityActionType::showMenu, [&box] { box.showPopup(); }),
              {std::make_unique<ComboBoxTextValue>(box)}),
          comboBox(box)
    {
    }

    // The expandable flag tells a client that the box can open at all; expanded or collapsed then
    // follows the popup at the moment of asking.
    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return comboBox.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    // An explicit title, such as the one setRowAndColumn gives, wins; a box without one is
    // announced by its current text.
    juce::String getTitle() const override
    {
        const auto title = comboBox.getTitle();
        return title.isNotEmpty() ? title : comboBox.getText();
    }

    juce::String getHelp() const override { return comboBox.getTooltip(); }

private:
    juce::ComboBox& comboBox;
};

// Highest value, spoken name, and the owner's reader and writer. Through these member pointers one
// editor class serves both columns.
const TableDemoComponent::EditorKind channelKind {16, "Channel", &TableDemoComponent::getCh,
                                                  &TableDemoComponent::setCh};
const TableDemoComponent::EditorKind ccKind {127, "CC", &TableDemoComponent::getCC, &TableDemoComponent::setCC};

const juce::Identifier chAttribute {"Ch"};
const juce::Identifier ccAttribute {"CC"};

// Only a message of the dump's own form reaches the records: anything else would still move
// the table to the master document.
template <typename Decode>
bool decodeDump(const juce::MidiMessage& message, SysexCodec::Kind kind, Decode&& decode, juce::Array<Preset>& presets)
{
    const auto* data = message.getRawData();
    const auto size = static_cast<std::size_t>(message.getRawDataSize());
    if (SysexCodec::recognise(data, size) != kind)
        return false;

    // The result tells that the decoder ran, not that it changed a record; a caller that needs to
    // know more must take it from the decoder, as setConfigPDataFromSysex does.
    decode(data, size, presets);
    return true;
}

void showWarning(const juce::String& title, const juce::String& reason)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, reason, "OK");
}
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TitledComboBox::createAccessibilityHandler()
{
    return std::make_unique<TitledComboBoxHandler>(*this);
}

//==============================================================================
TableDemoComponent::TableDemoComponent()
{
    loadData();

    addAndMakeVisible(table);
    table.setModel(this);
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table.setOutlineThickness(1);
    table.setTitle("Button mappings");

    // Without a COLUMNS element the table simply has no columns.
    if (tableColumns != nullptr)
        for (auto* column : tableColumns->getChildIterator())
            table.getHeader().addColumn(column->getStringAttribute("name"), column->getIntAttribute("columnId"),
                                        column->getIntAttribute("width"), 50, 400,
                                        juce::TableHeaderComponent::defaultFlags);

    // Comes after the columns are added, because the header marks the sort on a column it already
    // has.
    table.getHeader().setSortColumnId(1, true);
}

TableDemoComponent::~TableDemoComponent() = default;

//==============================================================================
void TableDemoComponent::loadData()
{
    defaultData = DefaultDocument::parse();
    // The master document starts as its own copy of the defaults; copying beats parsing again.
    presetData = std::make_unique<juce::XmlElement>(*defaultData);
    // Points into the default document, which therefore has to live as long as the columns are
    // looked up. Replacing the master document does not affect it.
    tableColumns = defaultData->getChildByName("COLUMNS");
    showRows(PresetDocument::findPreset(defaultData.get(), 1));
    loadPresetsVector();
}

void TableDemoComponent::setCurrentPreset(int preset)
{
    // Counts from 1 and only notes the number: the rows change at the next load. In the default
    // view loadData(int) shows its own argument, so both must be given the same preset, or edits
    // reach another preset's record.
    currentPreset = preset;
}

void TableDemoComponent::loadData(int preset)
{
    // In the master view the argument is not used; currentPreset decides what is shown.
    if (useMasterData)
    {
        loadDataFromXml();
        return;
    }

    showRows(PresetDocument::findPreset(defaultData.get(), preset));
    refreshTable();
}

void TableDemoComponent::loadPresetsVector()
{
    // The records are rebuilt because a document was replaced: orders kept for its elements
    // would describe elements that are gone.
    viewOrders.clear();
    // The records are read from the master document, so that has to be in place before this is
    // called.
    presets = PresetDocument::readPresets(*presetData);
}

void TableDemoComponent::loadDataFromXml()
{
    currentPreset = juce::jmax(1, currentPreset);
    // A document without the shown preset leaves the table empty rather than reading nothing.
    showRows(PresetDocument::findPreset(presetData.get(), currentPreset));
    refreshTable();
}

void TableDemoComponent::setMasterPresetDataFromPresetVector()
{
    // Write first, then look up the rows, so that rowCount is taken from the document as the write
    // left it.
    PresetDocument::writePresets(*presetData, presets);
    currentPreset = juce::jmax(1, currentPreset);
    showRows(PresetDocument::findPreset(presetData.get(), currentPreset));
    useMasterData = true;
    // The refresh is left to handleAsyncUpdate; several dumps in quick succession can then share
    // one.
    triggerAsyncUpdate();
}

void TableDemoComponent::setMasterPresetPDataFromPresetVector(int presetNumber)
{
    // Leaving the default view: edits made there live in the records, so bring the whole
    // master document in step, not just the preset that arrived.
    if (!useMasterData)
        PresetDocument::writePresets(*presetData, presets);
    else if (auto* element = PresetDocument::findPreset(presetData.get(), presetNumber))
        if (juce::isPositiveAndBelow(presetNumber - 1, presets.size()))
            PresetDocument::writePreset(*element, presets.getReference(presetNumber - 1));

    // The view stays on the current preset, even when the dump was for another one.
    currentPreset = juce::jmax(1, currentPreset);
    showRows(PresetDocument::findPreset(presetData.get(), currentPreset));
    useMasterData = true;
    triggerAsyncUpdate();
}

//==============================================================================
void TableDemoComponent::uploadPData(GuardedMidiOutput& output, int presetIndex)
{
    // An index without a record sends nothing, which also lets uploadAllData run through its fixed
    // number of presets when fewer records exist.
    if (!juce::isPositiveAndBelow(presetIndex, presets.size()))
        return;

    const auto dump = SysexCodec::encodePresetDump(presets.getReference(presetIndex), presetIndex);
    output.send(dump.data(), static_cast<int>(dump.size()));
}

void TableDemoComponent::uploadAllData(GuardedMidiOutput& output)
{
    for (int presetIndex = 0; presetIndex < PresetDocument::numPresets; ++presetIndex)
        uploadPData(output, presetIndex);
}

void TableDemoComponent::setConfigPDataFromSysex(const juce::MidiMessage& message)
{
    // Stays -1 when the message is of another kind, since the decoder is then not run. Dumps count
    // presets from 0 and documents from 1: a dump for index 2 updates preset 3.
    int presetIndex = -1;
    decodeDump(
        message, SysexCodec::Kind::presetDump,
        [&presetIndex](const std::uint8_t* data, std::size_t size, juce::Array<Preset>& records)
        { presetIndex = SysexCodec::decodePresetDump(data, size, records); },
        presets);

    // A dump for a preset the module cannot hold writes nothing, so nothing needs rewriting.
    if (presetIndex >= 0)
        setMasterPresetPDataFromPresetVector(presetIndex + 1);
}

void TableDemoComponent::setConfigAllDataFromSysex(const juce::MidiMessage& message)
{
    if (decodeDump(message, SysexCodec::Kind::allPresetsDump, &SysexCodec::decodeAllPresetsDump, presets))
        setMasterPresetDataFromPresetVector();
}

void TableDemoComponent::setConfigDataFromSysex(const juce::MidiMessage& message)
{
    if (decodeDump(message, SysexCodec::Kind::configDump, &SysexCodec::decodeConfigDump, presets))
        setMasterPresetDataFromPresetVector();
}

//==============================================================================
void TableDemoComponent::saveDataToXml(juce::File file)
{
    // Saves from the records, not from either document. They hold the edits of both views, because
    // setValue writes each one there as well.
    const auto result = PresetFile::write(*PresetDocument::createPresetFile(presets), file);
    if (result.failed())
        showWarning("error saving file!", result.getErrorMessage());
}

void TableDemoComponent::loadXmlFile(juce::File file)
{
    juce::String reason;
    auto document = PresetFile::read(file, reason);
    // On failure nothing has been replaced yet, so the table keeps its present contents.
    if (document == nullptr)
    {
        showWarning("error loading file!", reason);
        return;
    }

    // This frees the old master document, into which presetRows may still point. No row may be
    // read until loadDataFromXml has shown the new rows.
    presetData = std::move(document);
    // Records first: rebuilding them drops the view orders of the elements just freed, one of
    // which the table would otherwise apply to a new element at the same address.
    loadPresetsVector();
    loadDataFromXml();
    useMasterData = true;
}

void TableDemoComponent::showRows(juce::XmlElement* rows)
{
    // The element is not owned and must outlive its time on show. The count is stored beside it,
    // and null gives an empty table.
    presetRows = rows;
    rowCount = rows != nullptr ? rows->getNumChildElements() : 0;
}

//==============================================================================
int TableDemoComponent::getChildIndexForRow(int rowNumber) const
{
    // Turns a visible row into the position of its child element, or -1 if there is none. With the
    // order {2, 0, 1}, row 0 shows child 2, which is button 3. Whatever reads or writes a row has
    // to go through here, or it would hit the wrong button once the table is sorted.
    if (presetRows == nullptr || !juce::isPositiveAndBelow(rowNumber, rowCount))
        return -1;

    const int numChildren = presetRows->getNumChildElements();
    int index = rowNumber;

    // An order kept for a different number of children no longer describes this element.
    const auto order = viewOrders.find(presetRows);
    if (order != viewOrders.end() && order->second.size() == numChildren)
        index = order->second[rowNumber];

    return juce::isPositiveAndBelow(index, numChildren) ? index : -1;
}

const juce::XmlElement* TableDemoComponent::getItemForRow(int rowNumber) const
{
    const int index = getChildIndexForRow(rowNumber);
    return index >= 0 ? presetRows->getChildElement(index) : nullptr;
}

int TableDemoComponent::getButtonNumberForRow(int rowNumber) const
{
    // A row without a child gives -1 + 1 = 0, which is no button's number.
    return getChildIndexForRow(rowNumber) + 1;
}

juce::String TableDemoComponent::getAttributeNameForColumnId(int columnId) const
{
    // A column's heading is also the name of the attribute its cells show, so renaming a heading
    // changes which value is read.
    if (tableColumns != nullptr)
        for (auto* column : tableColumns->getChildIterator())
            if (column->getIntAttribute("columnId") == columnId)
                return column->getStringAttribute("name");

    return {};
}

juce::String TableDemoComponent::getNameForRow(int rowNumber) const
{
    const auto* item = getItemForRow(rowNumber);
    if (item == nullptr)
        return {};

    // A missing attribute reads as 0 and is spoken as absent: "Button 3, channel 10, no CC".
    const auto spoken = [](const char* name, int value)
    { return value > 0 ? juce::String(name) + " " + juce::String(value) : "no " + juce::String(name); };

    return "Button " + juce::String(getButtonNumberForRow(rowNumber)) + ", " +
           spoken("channel", item->getIntAttribute(chAttribute)) + ", " +
           spoken("CC", item->getIntAttribute(ccAttribute));
}

//==============================================================================
void TableDemoComponent::resized()
{
    table.setBounds(getLocalBounds().reduced(8));
}

int TableDemoComponent::getNumRows()
{
    return presetRows != nullptr ? rowCount : 0;
}

void TableDemoComponent::paintRowBackground(juce::Graphics& g, int rowNumber, int, int, bool)
{
    g.fillAll(juce::Colour(rowNumber % 2 != 0 ? 0xff6a0706 : 0xff570706));
}

void TableDemoComponent::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour(juce::Colours::white);
    g.setFont(font);

    if (const auto* item = getItemForRow(rowNumber))
        g.drawText(item->getStringAttribute(getAttributeNameForColumnId(columnId)), 2, 0, width - 4, height,
                   juce::Justification::centredLeft, true);
}

void TableDemoComponent::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    // Column 0 means that the header has no sort column.
    if (newSortColumnId == 0 || presetRows == nullptr)
        return;

    std::vector<const juce::XmlElement*> children;
    for (auto* child : presetRows->getChildIterator())
        children.push_back(child);

    // Starts from the order now on show, so rows the sorter finds equal keep their present places.
    juce::Array<int> order;
    for (int row = 0; row < rowCount; ++row)
        order.add(getChildIndexForRow(row));

    // Rows that name no child (a count out of step with the element) cannot be ordered.
    if (order.contains(-1) || order.size() != (int)children.size())
        return;

    // With channels 5, 2, 5 and IDs 1, 2, 3, sorting forwards gives {1, 0, 2} and backwards {2, 0,
    // 1}.
    const DemoDataSorter sorter(getAttributeNameForColumnId(newSortColumnId), isForwards);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b)
                     { return sorter.compareElements(children[(size_t)a], children[(size_t)b]) < 0; });

    // Kept under the element's address, so each preset has its own order and gets it back when
    // shown again.
    viewOrders[presetRows] = order;
    refreshTable();
}

juce::Component* TableDemoComponent::refreshComponentForCell(int rowNumber, int columnId, bool,
                                                             juce::Component* existingComponentToUpdate)
{
    // Column 1 is plain text drawn by paintCell and needs no component. Column 3 gets the CC box,
    // and any other column the channel box.
    if (columnId == 1)
    {
        jassert(existingComponentToUpdate == nullptr);
        delete existingComponentToUpdate;
        return nullptr;
    }

    if (columnId == 3)
        return refreshEditor<ccCustomComponent>(existingComponentToUpdate, rowNumber, columnId);

    return refreshEditor<chCustomComponent>(existingComponentToUpdate, rowNumber, columnId);
}

// Reuses the cell's component if it is already the right kind of editor, and otherwise replaces
// it. Either way it is pointed at the new row before it goes back to the table.
template <typename Editor>
juce::Component* TableDemoComponent::refreshEditor(juce::Component* existing, int rowNumber, int columnId)
{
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

int TableDemoComponent::getColumnAutoSizeWidth(int columnId)
{
    const auto attribute = getAttributeNameForColumnId(columnId);
    // Measures all rows, not just those in view. The floor of 24 and the margin of 8 give an empty
    // column 32 pixels, and a widest text of 40 gives 48.
    int widest = 24;

    for (int row = getNumRows(); --row >= 0;)
        if (const auto* item = getItemForRow(row))
            widest = juce::jmax(widest, font.getStringWidth(item->getStringAttribute(attribute)));

    return widest + 8;
}

void TableDemoComponent::handleAsyncUpdate()
{
    refreshTable();
}

void TableDemoComponent::refreshTable()
{
    // A row whose index stays put is not repainted by the table, yet its painted text may
    // have changed.
    table.updateContent();
    table.repaint();
}

//==============================================================================
int TableDemoComponent::getCh(int rowNumber) const
{
    // 0 stands for no row or no value. The boxes have no item with that ID, so they show nothing
    // selected.
    const auto* item = getItemForRow(rowNumber);
    return item != nullptr ? item->getIntAttribute(chAttribute) : 0;
}

void TableDemoComponent::setCh(int rowNumber, int channel)
{
    setValue(rowNumber, chAttribute, &ModuleButton::ch, channel);
}

int TableDemoComponent::getCC(int rowNumber) const
{
    const auto* item = getItemForRow(rowNumber);
    return item != nullptr ? item->getIntAttribute(ccAttribute) : 0;
}

void TableDemoComponent::setCC(int rowNumber, int ccNumber)
{
    setValue(rowNumber, ccAttribute, &ModuleButton::cc, ccNumber);
}

void TableDemoComponent::setValue(int rowNumber, const juce::Identifier& attribute, int ModuleButton::*field, int value)
{
    // The row is translated once, and the same index then serves the element and the record. If
    // row 0 shows child 4 of preset 2, the value goes to that child and to button 4 of record 1.
    const int index = getChildIndexForRow(rowNumber);
    if (index < 0)
        return;

    // The view order is not recomputed, so an edited row keeps its place until the next sort.
    presetRows->getChildElement(index)->setAttribute(attribute, value);

    if (presets.isEmpty())
        return;

    currentPreset = juce::jmax(1, currentPreset);

    // The record of the button the row shows: same position as its element.
    if (juce::isPositiveAndBelow(currentPreset - 1, presets.size()))
    {
        auto& buttons = presets.getReference(currentPreset - 1).buttons;
        if (juce::isPositiveAndBelow(index, buttons.size()))
            buttons.getReference(index).*field = value;
    }
}

//==============================================================================
TableDemoComponent::ValueCellEditor::ValueCellEditor(TableDemoComponent& ownerToUse, const EditorKind& kindToUse)
    : owner(ownerToUse), kind(kindToUse)
{
    addAndMakeVisible(comboBox);

    // Item IDs equal the values, which lets setRowAndColumn and comboBoxChanged use them directly.
    // They start at 1 because a combo box reserves 0 for no selection.
    for (int value = 1; value <= kind.maxValue; ++value)
        comboBox.addItem(juce::String(value), value);

    comboBox.addListener(this);
    comboBox.setWantsKeyboardFocus(false);
}

TableDemoComponent::ValueCellEditor::~ValueCellEditor()
{
    comboBox.removeListener(this);
}

void TableDemoComponent::ValueCellEditor::setRowAndColumn(int newRow, int)
{
    // Row components are recycled as the table scrolls, so the row lives here and is
    // refreshed on every re-targeting; the box shows it without writing it back.
    row = newRow;
    comboBox.setSelectedId((owner.*kind.read)(row), juce::dontSendNotification);
    // Names the button, not the row, so the spoken title stays right when the table is sorted.
    comboBox.setTitle(juce::String(kind.spokenName) + " of button " + juce::String(owner.getButtonNumberForRow(row)));
}

void TableDemoComponent::ValueCellEditor::resized()
{
    comboBox.setBounds(getLocalBounds().reduced(2));
}

void TableDemoComponent::ValueCellEditor::comboBoxChanged(juce::ComboBox*)
{
    // 0 means nothing is selected and is not written, so a box cannot clear a value.
    const int value = comboBox.getSelectedId();
    if (value > 0)
        (owner.*kind.write)(row, value);
}

TableDemoComponent::chCustomComponent::chCustomComponent(TableDemoComponent& ownerToUse)
    : ValueCellEditor(ownerToUse, channelKind)
{
}

TableDemoComponent::ccCustomComponent::ccCustomComponent(TableDemoComponent& ownerToUse)
    : ValueCellEditor(ownerToUse, ccKind)
{
}

//==============================================================================
TableDemoComponent::DemoDataSorter::DemoDataSorter(const juce::String& attributeToSortBy, bool forwards)
    : attributeToSort(attributeToSortBy), direction(forwards ? 1 : -1)
{
}

int TableDemoComponent::DemoDataSorter::compareElements(const juce::XmlElement* first,
                                                        const juce::XmlElement* second) const
{
    // Natural comparison takes digits as numbers, so "9" comes before "10".
    int result = first->getStringAttribute(attributeToSort).compareNatural(second->getStringAttribute(attributeToSort));

    // Equal values fall back to the ID, so their order does not depend on earlier sorts as long as
    // the IDs differ.
    if (result == 0)
        result = first->getStringAttribute("ID").compareNatural(second->getStringAttribute("ID"));

    // The direction also turns the tie-break round, which makes a backward sort the exact reverse
    // of a forward one when the IDs differ.
    return direction * result;
}
