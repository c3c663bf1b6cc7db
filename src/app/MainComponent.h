// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorProtocol.h"
#include "GuardedMidiOutput.h"
#include "MidiInbox.h"
#include "MidiPorts.h"
#include "PanelNotice.h"
#include "PresetClipboard.h"
#include "PresetDropTarget.h"
#include "PresetFileDialogs.h"
#include "PresetRecovery.h"
#include "TableWidgets.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

/** The dot on a preset button whose preset the module does not have as the editor holds it. */
class ChangedMark : public juce::Component
{
public:
    ChangedMark();
    void paint(juce::Graphics& g) override;
};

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
                             public juce::Button::Listener,
                             public juce::FileDragAndDropTarget
{
public:
    MainContentComponent();
    /** Empty dialogs stand for the operating system's own. */
    explicit MainContentComponent(std::unique_ptr<MidiPorts> ports,
                                  std::unique_ptr<PresetFileDialogs> dialogs = nullptr);
    ~MainContentComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void setMidiInput(int index);
    void setMidiOutput(int index);
    void comboBoxChanged(juce::ComboBox* box) override;
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void buttonClicked(juce::Button* button) override;
    void presetChanged(int number);
    /** The keyboard's commands: each does what its button does, guards included. */
    bool keyPressed(const juce::KeyPress& key) override;
    // A dropped preset file loads as "load from file" does.
    bool isInterestedInFileDrag(const juce::StringArray& files) override
    {
        return dropTarget.isInterestedInFileDrag(files);
    }
    void fileDragEnter(const juce::StringArray& files, int, int) override { dropTarget.fileDragEnter(files); }
    void fileDragExit(const juce::StringArray&) override { dropTarget.fileDragExit(); }
    void filesDropped(const juce::StringArray& files, int, int) override { dropTarget.filesDropped(files); }
    PanelNotice& getNotice() { return notice; }
    PresetRecovery& getRecovery() { return *recovery; }
    /** Undo and redo of the presets' values; the table moves to the preset a step changed. */
    void undo();
    void redo();

    /** Sets the connection flag from any thread; the badge follows on the message thread, and never
        waits for it. */
    void setConnected(bool connected);
    bool isModuleConnected() const { return isConnected.load(); }

    TableDemoComponent& getPresetTable() { return *presetTable; }
    juce::ComboBox& getMidiInputList() { return *midiInputList; }
    juce::ComboBox& getMidiOutputList() { return *midiOutputList; }
    juce::Component& getPresetButtons() { return presetButtons; }
    juce::Component& getConnectionBadge() { return connectionBadge; }
    int getSelectedPreset() const { return selectedPreset; }

private:
    // Transparent stand-in for the painted badge, so a screen reader can tell the connection state;
    // its tooltip and description say why it is inactive.
    class ConnectionBadge : public juce::Component, public juce::TooltipClient
    {
    public:
        ConnectionBadge(const std::atomic<bool>& connectedFlag, std::function<juce::String()> describeState);
        juce::String getStateText() const;
        juce::String getTooltip() override { return describe(); }
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        const std::atomic<bool>& connected;
        std::function<juce::String()> describe;
    };

    // Looks for ports that came or went, since the framework does not tell.
    class PortWatch : public juce::Timer
    {
    public:
        explicit PortWatch(MainContentComponent& ownerToUse) : owner(ownerToUse) {}
        ~PortWatch() override { stopTimer(); }
        void timerCallback() override { owner.followPortChanges(); }

    private:
        MainContentComponent& owner;
    };

    enum class PortState
    {
        none,
        open,
        cannotOpen,
        disconnected
    };

    // A chosen port, remembered while it is gone so that it is taken again when it returns.
    struct ChosenPort
    {
        juce::MidiDeviceInfo port;
        juce::String shownAs;
        PortState state = PortState::none;
    };

    // Repaints the badge on the message thread for a flag set on another one.
    class BadgeRefresh : public juce::AsyncUpdater
    {
    public:
        explicit BadgeRefresh(MainContentComponent& ownerToUse) : owner(ownerToUse) {}
        ~BadgeRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.showConnectionState(); }

    private:
        MainContentComponent& owner;
    };

    void showConnectionState();
    void paintBackground(juce::Graphics& g);
    /** Marks the pair of ports as not yet answered and probes the module, if a port is open. */
    void restartHandshake();
    /** setMidiInput and setMidiOutput without the handshake. */
    void takeInput(int index);
    void takeOutput(int index);
    /** Message thread: refills a list whose ports changed; loses and takes again the chosen ports. */
    void followPortChanges();
    /** Refills one list if its ports changed, letting go of a chosen port that is gone; returns the
        index of a chosen port that came back, or -1. */
    int followPorts(juce::ComboBox& list, juce::Array<juce::MidiDeviceInfo>& shown,
                    const juce::Array<juce::MidiDeviceInfo>& now, ChosenPort& chosen,
                    const std::function<void()>& letGo);
    void showChoice(juce::ComboBox& list, const juce::Array<juce::MidiDeviceInfo>& ports, const ChosenPort& chosen);
    juce::String describeConnection() const;
    bool sendToModule(const SysexCodec::Bytes& message);
    void recogniseIncoming(const juce::MidiMessage& message);
    /** Message thread: hands what a dump changes, decoded by the MIDI callback, to the preset store. */
    void applyDump(const MidiInbox::Update& update);
    void showStepOf(ChangedPresets changed);
    /** Marks the presets the module does not have as the editor holds them. */
    void showChangedPresets();
    PresetButton* presetButton(int number);
    void chooseFileThen(juce::File (PresetFileDialogs::*choose)(), void (TableDemoComponent::*use)(juce::File));
    std::unique_ptr<juce::TextButton> addCommandButton(const juce::String& name, const juce::String& text,
                                                       juce::Rectangle<int> bounds, juce::uint32 colour,
                                                       const juce::KeyPress& key);

    std::unique_ptr<MidiPorts> deviceManager;
    std::unique_ptr<TitledComboBox> midiInputList;
    std::unique_ptr<TitledComboBox> midiOutputList;
    // What each list shows: item id = index + 1.
    juce::Array<juce::MidiDeviceInfo> inputPorts, outputPorts;
    int lastInputIndex = 0;
    ChosenPort chosenInput, chosenOutput;
    // The registration made, taken back exactly so; empty while there is none.
    juce::String registeredInput;
    GuardedMidiOutput midiOutput;
    juce::uint32 probeSentAt = 0;
    juce::Component presetButtons;
    int selectedPreset = 1;
    std::atomic<bool> isConnected {false};
    ConnectionBadge connectionBadge {isConnected, [this] { return describeConnection(); }};
    juce::String badgeDescriptionShown;
    std::unique_ptr<TableDemoComponent> presetTable;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<juce::TextButton> uploadAllPresetsButton;
    std::unique_ptr<juce::TextButton> requestAllPresetsButton;
    std::unique_ptr<juce::TextButton> uploadPresetButton;
    std::unique_ptr<juce::TextButton> requestPresetButton;
    juce::Image backgroundImage;
    juce::Image backgroundAtPanelSize;
    juce::Image activeImage;
    juce::Image inactiveImage;

    std::vector<std::pair<juce::KeyPress, juce::Button*>> commandKeys;
    std::unique_ptr<PresetFileDialogs> fileDialogs;
    bool fileDialogOpen = false;
    PanelNotice notice;
    std::unique_ptr<PresetClipboard> clipboard;
    PresetDropTarget dropTarget {[this](const juce::File& file) { presetTable->loadXmlFile(file); }};
    std::unique_ptr<PresetRecovery> recovery;
    // Released first, so nothing posted from the MIDI thread reaches the members above.
    MidiInbox inbox {[this](const MidiInbox::Update& update) { applyDump(update); }};
    BadgeRefresh badgeRefresh {*this};
    PortWatch portWatch {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};
