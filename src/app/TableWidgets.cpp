#include "TableWidgets.h"

#include "DefaultDocument.h"
#include "PresetDocument.h"

TableDemoComponent::TableDemoComponent()
{
    loadData();

    addAndMakeVisible(table);
    table.setModel(this);
}

TableDemoComponent::~TableDemoComponent() = default;

//==============================================================================
void TableDemoComponent::loadData()
{
    defaultData = DefaultDocument::parse();
    presetData = DefaultDocument::parse();
    tableColumns = defaultData->getChildByName("COLUMNS");
    showRows(PresetDocument::findPreset(defaultData.get(), 1));
    loadPresetsVector();
}

void TableDemoComponent::setCurrentPreset(int preset)
{
    currentPreset = preset;
}

void TableDemoComponent::loadData(int preset)
{
    if (useMasterData)
    {
        loadDataFromXml();
        return;
    }

    showRows(PresetDocument::findPreset(defaultData.get(), preset));
    table.updateContent();
}

void TableDemoComponent::loadPresetsVector()
{
    presets = PresetDocument::readPresets(*presetData);
}

void TableDemoComponent::loadDataFromXml()
{
    currentPreset = juce::jmax(1, currentPreset);
    // A document without the shown preset leaves the table empty rather than reading nothing.
    showRows(PresetDocument::findPreset(presetData.get(), currentPreset));
    table.updateContent();
}

void TableDemoComponent::setMasterPresetDataFromPresetVector()
{
    PresetDocument::writePresets(*presetData, presets);
    currentPreset = juce::jmax(1, currentPreset);
    showRows(PresetDocument::findPreset(presetData.get(), currentPreset));
    useMasterData = true;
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

    currentPreset = juce::jmax(1, currentPreset);
    showRows(PresetDocument::findPreset(presetData.get(), currentPreset));
    useMasterData = true;
    triggerAsyncUpdate();
}

void TableDemoComponent::showRows(juce::XmlElement* rows)
{
    presetRows = rows;
    rowCount = rows != nullptr ? rows->getNumChildElements() : 0;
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

void TableDemoComponent::paintCell(juce::Graphics&, int, int, int, int, bool) {}

void TableDemoComponent::handleAsyncUpdate()
{
    table.updateContent();
}
