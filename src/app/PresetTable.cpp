// SPDX-License-Identifier: GPL-3.0-or-later
// The mapping table and the store's front. Each front operation calls one object, then redraws the
// table where the shown rows may have changed and tells the panel where the presets did.
#include "PresetTable.h"

#include "GuardedMidiOutput.h"
#include "PresetDocument.h"

namespace
{
const PresetTable::EditorKind channelKind {PresetDocument::maxChannel, "Channel", &PresetTable::getCh,
                                           &PresetTable::setCh};
const PresetTable::EditorKind ccKind {PresetDocument::maxCC, "CC", &PresetTable::getCC, &PresetTable::setCC};

const juce::Identifier chAttribute {"Ch"};
const juce::Identifier ccAttribute {"CC"};
} // namespace

//==============================================================================
PresetTable::PresetTable(std::unique_ptr<UserMessages> messages)
    : userMessages(messages != nullptr ? std::move(messages) : std::make_unique<AlertBoxMessages>())
{
    addAndMakeVisible(table);
    table.setModel(this);
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table.setOutlineThickness(1);
    table.setTitle("Button mappings");

    if (const auto* columns = store.getTableColumns())
        for (auto* column : columns->getChildIterator())
            table.getHeader().addColumn(column->getStringAttribute("name"), column->getIntAttribute("columnId"),
                                        column->getIntAttribute("width"), 50, 400,
                                        juce::TableHeaderComponent::defaultFlags);

    table.getHeader().setSortColumnId(1, true);
}

PresetTable::~PresetTable() = default;

//==============================================================================
void PresetTable::loadData(int preset)
{
    store.showPreset(preset);
    refreshTable();
}

void PresetTable::uploadPData(GuardedMidiOutput& output, int presetIndex)
{
    uploader.upload(PresetUploader::sendOn(output), presetIndex);
}

void PresetTable::uploadAllData(GuardedMidiOutput& output)
{
    uploader.uploadAll(PresetUploader::sendOn(output));
}

namespace
{
// A message handed in bare is recognised here, once, and decoded as what it is; one of another
// form than the caller's carries no values.
EditorProtocol::DumpUpdate dumpOfKind(const juce::MidiMessage& message, SysexCodec::Kind kind)
{
    const auto* data = message.getRawData();
    return SysexCodec::recognise(data, static_cast<std::size_t>(message.getRawDataSize())) == kind
               ? EditorProtocol::decodeDump(data, kind)
               : EditorProtocol::DumpUpdate {};
}
} // namespace

void PresetTable::setConfigPDataFromSysex(const juce::MidiMessage& message)
{
    applyDump(dumpOfKind(message, SysexCodec::Kind::presetDump));
}

void PresetTable::setConfigAllDataFromSysex(const juce::MidiMessage& message)
{
    applyDump(dumpOfKind(message, SysexCodec::Kind::allPresetsDump));
}

void PresetTable::setConfigDataFromSysex(const juce::MidiMessage& message)
{
    applyDump(dumpOfKind(message, SysexCodec::Kind::configDump));
}

void PresetTable::applyDump(const EditorProtocol::DumpUpdate& update)
{
    if (update.values.empty())
        return;

    store.applyDump(update);
    triggerAsyncUpdate();
    storeChanged();
}

void PresetTable::loadKeptPresets(const juce::Array<Preset>& kept)
{
    store.loadKept(kept);
    presetsReplaced();
}

ChangedPresets PresetTable::pastePreset(const Preset& preset)
{
    const auto changed = store.replaceShownPreset(preset);
    presetsReplaced();
    return changed;
}

ChangedPresets PresetTable::undo()
{
    const auto changed = store.undo();
    presetsReplaced();
    return changed;
}

ChangedPresets PresetTable::redo()
{
    const auto changed = store.redo();
    presetsReplaced();
    return changed;
}

void PresetTable::setValue(int rowNumber, const juce::Identifier& attribute, int ButtonMapping::*field, int value)
{
    store.edit(rowNumber, attribute, field, value);
    storeChanged();
}

void PresetTable::presetsReplaced()
{
    refreshTable();
    storeChanged();
}

void PresetTable::storeChanged()
{
    if (onStoreChanged != nullptr)
        onStoreChanged();
}

//==============================================================================
const juce::XmlElement* PresetTable::getItemForRow(int rowNumber) const
{
    return store.getItemForRow(rowNumber);
}

int PresetTable::getButtonNumberForRow(int rowNumber) const
{
    return store.getChildIndexForRow(rowNumber) + 1;
}

juce::String PresetTable::getAttributeNameForColumnId(int columnId) const
{
    if (const auto* columns = store.getTableColumns())
        for (auto* column : columns->getChildIterator())
            if (column->getIntAttribute("columnId") == columnId)
                return column->getStringAttribute("name");

    return {};
}

juce::String PresetTable::getNameForRow(int rowNumber) const
{
    const auto* item = getItemForRow(rowNumber);
    if (item == nullptr)
        return {};

    const auto spoken = [](const char* name, int value)
    { return value > 0 ? juce::String(name) + " " + juce::String(value) : "no " + juce::String(name); };

    return "Button " + juce::String(getButtonNumberForRow(rowNumber)) + ", " +
           spoken("channel", item->getIntAttribute(chAttribute)) + ", " +
           spoken("CC", item->getIntAttribute(ccAttribute));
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
    g.fillAll(juce::Colour(rowNumber % 2 != 0 ? 0xff6a0706 : 0xff570706));
}

void PresetTable::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour(juce::Colours::white);
    g.setFont(font);

    if (const auto* item = getItemForRow(rowNumber))
        g.drawText(item->getStringAttribute(getAttributeNameForColumnId(columnId)), 2, 0, width - 4, height,
                   juce::Justification::centredLeft, true);
}

void PresetTable::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    if (newSortColumnId == 0)
        return;

    const RowSorter sorter(getAttributeNameForColumnId(newSortColumnId), isForwards);
    if (store.sortRows([&sorter](const juce::XmlElement* a, const juce::XmlElement* b)
                       { return sorter.compareElements(a, b); }))
        refreshTable();
}

juce::Component* PresetTable::refreshComponentForCell(int rowNumber, int columnId, bool,
                                                      juce::Component* existingComponentToUpdate)
{
    if (columnId == 1)
    {
        jassert(existingComponentToUpdate == nullptr);
        delete existingComponentToUpdate;
        return nullptr;
    }

    if (columnId == 3)
        return refreshEditor<CcCellEditor>(existingComponentToUpdate, rowNumber, columnId);

    return refreshEditor<ChannelCellEditor>(existingComponentToUpdate, rowNumber, columnId);
}

template <typename Editor>
juce::Component* PresetTable::refreshEditor(juce::Component* existing, int rowNumber, int columnId)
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

int PresetTable::getColumnAutoSizeWidth(int columnId)
{
    const auto attribute = getAttributeNameForColumnId(columnId);
    int widest = 24;

    for (int row = getNumRows(); --row >= 0;)
        if (const auto* item = getItemForRow(row))
            widest = juce::jmax(widest, font.getStringWidth(item->getStringAttribute(attribute)));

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
}

//==============================================================================
int PresetTable::getCh(int rowNumber) const
{
    const auto* item = getItemForRow(rowNumber);
    return item != nullptr ? item->getIntAttribute(chAttribute) : 0;
}

void PresetTable::setCh(int rowNumber, int channel)
{
    setValue(rowNumber, chAttribute, &ButtonMapping::ch, channel);
}

int PresetTable::getCC(int rowNumber) const
{
    const auto* item = getItemForRow(rowNumber);
    return item != nullptr ? item->getIntAttribute(ccAttribute) : 0;
}

void PresetTable::setCC(int rowNumber, int ccNumber)
{
    setValue(rowNumber, ccAttribute, &ButtonMapping::cc, ccNumber);
}

//==============================================================================
PresetTable::ValueCellEditor::ValueCellEditor(PresetTable& ownerToUse, const EditorKind& kindToUse)
    : owner(ownerToUse), kind(kindToUse)
{
    addAndMakeVisible(comboBox);

    for (int value = 1; value <= kind.maxValue; ++value)
        comboBox.addItem(juce::String(value), value);

    comboBox.addListener(this);
    comboBox.setWantsKeyboardFocus(false);
    comboBox.setTooltip("Ctrl+C copies this preset, Ctrl+V pastes one over it");
}

PresetTable::ValueCellEditor::~ValueCellEditor()
{
    comboBox.removeListener(this);
}

void PresetTable::ValueCellEditor::setRowAndColumn(int newRow, int)
{
    // Row components are recycled as the table scrolls, so the row lives here and is
    // refreshed on every re-targeting; the box shows it without writing it back.
    row = newRow;
    comboBox.setSelectedId((owner.*kind.read)(row), juce::dontSendNotification);
    comboBox.setTitle(juce::String(kind.spokenName) + " of button " + juce::String(owner.getButtonNumberForRow(row)));
}

void PresetTable::ValueCellEditor::resized()
{
    comboBox.setBounds(getLocalBounds().reduced(2));
}

void PresetTable::ValueCellEditor::comboBoxChanged(juce::ComboBox*)
{
    const int value = comboBox.getSelectedId();
    if (value > 0)
        (owner.*kind.write)(row, value);
}

PresetTable::ChannelCellEditor::ChannelCellEditor(PresetTable& ownerToUse) : ValueCellEditor(ownerToUse, channelKind) {}

PresetTable::CcCellEditor::CcCellEditor(PresetTable& ownerToUse) : ValueCellEditor(ownerToUse, ccKind) {}

//==============================================================================
PresetTable::RowSorter::RowSorter(const juce::String& attributeToSortBy, bool forwards)
    : attributeToSort(attributeToSortBy), direction(forwards ? 1 : -1)
{
}

int PresetTable::RowSorter::compareElements(const juce::XmlElement* first, const juce::XmlElement* second) const
{
    int result = first->getStringAttribute(attributeToSort).compareNatural(second->getStringAttribute(attributeToSort));

    if (result == 0)
        result = first->getStringAttribute("ID").compareNatural(second->getStringAttribute("ID"));

    return direction * result;
}
