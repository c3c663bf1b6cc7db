// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetTable.h"

#include "DefaultDocument.h"

namespace pentrix::app
{
namespace
{
const PresetTable::EditorKind channelKind {core::PresetDocument::maxChannel, "Channel", &PresetTable::getCh,
                                           &PresetTable::setCh};
const PresetTable::EditorKind ccKind {core::PresetDocument::maxCC, "CC", &PresetTable::getCC, &PresetTable::setCC};

core::PresetStore::Column columnOf(int columnId)
{
    return static_cast<core::PresetStore::Column>(juce::jlimit(1, 3, columnId));
}
} // namespace

//==============================================================================
PresetTable::PresetTable(core::PresetStore& storeToShow) : store(storeToShow)
{
    addAndMakeVisible(table);
    table.setModel(this);
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table.setOutlineThickness(1);
    table.setTitle("Button mappings");

    for (const auto& column : core::DefaultDocument::tableColumns())
        table.getHeader().addColumn(column.name, column.id, column.width, 50, 400,
                                    juce::TableHeaderComponent::defaultFlags);

    table.getHeader().setSortColumnId(1, true);
    store.addListener(this);
}

PresetTable::~PresetTable()
{
    store.removeListener(this);
}

void PresetTable::showPreset(int preset)
{
    store.showPreset(preset);
    refreshTable();
}

void PresetTable::presetsChanged(core::PresetStore::Change change)
{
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
    return store.getButtonIndexForRow(rowNumber) + 1;
}

juce::String PresetTable::getNameForRow(int rowNumber) const
{
    const auto mapping = store.getMappingForRow(rowNumber);
    if (!mapping)
        return {};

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
    g.fillAll(juce::Colour(rowNumber % 2 != 0 ? 0xff6a0706 : 0xff570706));
}

void PresetTable::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawText(store.getTextForRow(rowNumber, columnOf(columnId)), 2, 0, width - 4, height,
               juce::Justification::centredLeft, true);
}

void PresetTable::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    if (newSortColumnId == 0 || store.getRowCount() == 0)
        return;

    store.sortRows(columnOf(newSortColumnId), isForwards);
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
    int widest = 24;

    for (int row = getNumRows(); --row >= 0;)
        widest = juce::jmax(widest, font.getStringWidth(store.getTextForRow(row, columnOf(columnId))));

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
    const auto mapping = store.getMappingForRow(rowNumber);
    return mapping ? mapping->ch : 0;
}

void PresetTable::setCh(int rowNumber, int channel)
{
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
} // namespace pentrix::app
