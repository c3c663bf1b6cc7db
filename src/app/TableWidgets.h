#pragma once

#include "auxClasses.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset store and the mapping table that shows one preset of it.
class TableDemoComponent : public juce::Component, public juce::TableListBoxModel, public juce::AsyncUpdater
{
public:
    TableDemoComponent();
    ~TableDemoComponent() override;

    // Preset store
    void loadData();
    void setCurrentPreset(int preset);
    void loadData(int preset);
    void loadPresetsVector();
    void loadDataFromXml();
    void setMasterPresetDataFromPresetVector();
    void setMasterPresetPDataFromPresetVector(int presetNumber);

    const juce::Array<Preset>& getPresets() const { return presets; }
    int getCurrentPreset() const { return currentPreset; }
    bool isShowingMasterData() const { return useMasterData; }
    const juce::XmlElement* getDefaultData() const { return defaultData.get(); }
    const juce::XmlElement* getPresetData() const { return presetData.get(); }
    const juce::XmlElement* getPresetRows() const { return presetRows; }

    // Table
    void resized() override;
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void handleAsyncUpdate() override;

    juce::TableListBox& getTable() { return table; }

private:
    void showRows(juce::XmlElement* rows);

    juce::TableListBox table;
    juce::Font font {12.0f};

    std::unique_ptr<juce::XmlElement> defaultData;
    std::unique_ptr<juce::XmlElement> presetData;
    juce::XmlElement* presetNode = nullptr;
    bool useMasterData = false;
    int currentPreset = 1;
    juce::XmlElement* tableColumns = nullptr;
    juce::XmlElement* presetRows = nullptr;
    int rowCount = 0;
    juce::Array<Preset> presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TableDemoComponent)
};
