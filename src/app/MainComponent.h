#pragma once

#include "MidiPorts.h"
#include "TableWidgets.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A preset selector button; carries the number of the preset it chooses. */
class PresetButton : public juce::TextButton
{
public:
    explicit PresetButton(int value);

    int getValue() const { return value; }

private:
    int value;
};

// The editor's whole window content.
class MainContentComponent : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::MidiInputCallback,
                             public juce::Button::Listener
{
public:
    MainContentComponent();
    explicit MainContentComponent(std::unique_ptr<MidiPorts> ports);
    ~MainContentComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void setMidiInput(int index);
    void setMidiOutput(int index);
    void comboBoxChanged(juce::ComboBox* box) override;
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void buttonClicked(juce::Button* button) override;
    void presetChanged(int number);

    /** Sets the connection flag from any thread; the badge follows on the message thread. */
    void setConnected(bool connected);
    bool isModuleConnected() const { return isConnected.load(); }

    TableDemoComponent& getPresetTable() { return *presetTable; }
    juce::ComboBox& getMidiInputList() { return *midiInputList; }
    juce::ComboBox& getMidiOutputList() { return *midiOutputList; }
    juce::Component& getPresetButtons() { return presetButtons; }
    juce::Component& getConnectionBadge() { return connectionBadge; }
    int getSelectedPreset() const { return selectedPreset; }

private:
    // Transparent stand-in for the painted badge, so a screen reader can tell the connection state.
    class ConnectionBadge : public juce::Component
    {
    public:
        explicit ConnectionBadge(const std::atomic<bool>& connectedFlag);
        juce::String getStateText() const;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        const std::atomic<bool>& connected;
    };

    /** The input port's name in the port layer's current list; empty outside it. */
    juce::String getInputName(int index) const;
    void showConnectionState();
    std::unique_ptr<juce::TextButton> addCommandButton(const juce::String& name, const juce::String& text,
                                                       juce::Rectangle<int> bounds, juce::uint32 colour);

    std::unique_ptr<MidiPorts> deviceManager;
    std::unique_ptr<TitledComboBox> midiInputList;
    std::unique_ptr<TitledComboBox> midiOutputList;
    int lastInputIndex = 0;
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::Component presetButtons;
    int selectedPreset = 1;
    std::atomic<bool> isConnected {false};
    ConnectionBadge connectionBadge {isConnected};
    std::unique_ptr<TableDemoComponent> presetTable;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<juce::TextButton> uploadAllPresetsButton;
    std::unique_ptr<juce::TextButton> requestAllPresetsButton;
    std::unique_ptr<juce::TextButton> uploadPresetButton;
    std::unique_ptr<juce::TextButton> requestPresetButton;
    juce::Image backgroundImage;
    juce::Image activeImage;
    juce::Image inactiveImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};
