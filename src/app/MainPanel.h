// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandRegistry.h"
#include "ConnectionBadge.h"
#include "EditorCommands.h"
#include "EditorProtocol.h"
#include "FocusRing.h"
#include "GuardedMidiOutput.h"
#include "KeyOverlay.h"
#include "MidiPorts.h"
#include "ModuleConnection.h"
#include "PanelLayout.h"
#include "PanelNotice.h"
#include "PresetClipboard.h"
#include "PresetDropTarget.h"
#include "PresetFileDialogs.h"
#include "PresetRecovery.h"
#include "PresetRow.h"
#include "PresetStore.h"
#include "PresetTable.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace pentrix::app
{
// The editor's whole window content.
class MainPanel : public juce::Component,
                  public juce::ComboBox::Listener,
                  public juce::Button::Listener,
                  public juce::FileDragAndDropTarget,
                  private core::PresetStore::Listener
{
public:
    /** When the panel starts its work in the background: the MIDI link (the port lists, the first
        input, the announcements) and the kept work's keeper, which reads what earlier sessions
        kept. */
    enum class BackgroundStart
    {
        atConstruction,
        /** Once the panel has been drawn, so that the window appears without waiting for them. */
        afterFirstPaint
    };

    MainPanel();
    /** Empty dialogs and messages stand for the operating system's own. */
    explicit MainPanel(std::unique_ptr<midi::MidiPorts> ports, std::unique_ptr<PresetFileDialogs> dialogs = nullptr,
                       std::unique_ptr<UserMessages> messages = nullptr,
                       BackgroundStart backgroundStart = BackgroundStart::atConstruction);
    ~MainPanel() override;

    void paint(juce::Graphics& g) override;
    /** The ring around the control with the keyboard focus. */
    void paintOverChildren(juce::Graphics& g) override;
    /** Given the focus while none of its controls has it, the panel hands it to the chosen preset's
        button. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** A click on the background leaves the control that has the focus for the chosen preset's
        button, from which every key of the panel works. */
    void mouseDown(const juce::MouseEvent& event) override;

    void setMidiInput(int index);
    void setMidiOutput(int index);
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    /** The table and the single-preset commands show preset `number` (1 to 9) from now on. */
    void choosePreset(int number);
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
    /** Asks the module for all presets and tells, on the notice line, where they differ. */
    void compareWithModule();

    /** Any thread: the module answered on the chosen ports. */
    bool isConnected() const { return connection != nullptr && connection->isActive(); }
    midi::ModuleConnection& getConnection() { return *connection; }

    PresetTable& getPresetTable() { return *presetTable; }
    core::PresetStore& getPresetStore() { return presetStore; }
    juce::ComboBox& getMidiInputList() { return *midiInputList; }
    juce::ComboBox& getMidiOutputList() { return *midiOutputList; }
    juce::Component& getPresetButtons() { return presetRow; }
    juce::Component& getConnectionBadge() { return connectionBadge; }
    KeyOverlay& getKeyOverlay() { return keyOverlay; }
    /** Where Tab goes, in order: the port lists, the preset buttons, the table, then the command
        buttons row by row. The table is one stop, whether it or a part of it has the focus. */
    std::vector<juce::Component*> getFocusOrder() const;
    int getSelectedPreset() const { return selectedPreset; }

private:
    // What the connection reports, drawn by the panel.
    class ConnectionView : public midi::ModuleConnection::Listener
    {
    public:
        explicit ConnectionView(MainPanel& ownerToUse) : owner(ownerToUse) {}
        void connectionStateChanged(const midi::ModuleConnection::State&) override { owner.showConnectionState(); }
        void portsChanged(midi::ModuleConnection::Direction direction) override { owner.showPorts(direction); }
        void dumpArrived(const midi::MidiInbox::Update& update) override { owner.commands->dumpArrived(update); }
        bool isChoosing(midi::ModuleConnection::Direction direction) const override
        {
            return owner.isChoosing(direction);
        }

    private:
        MainPanel& owner;
    };

    /** The link looks at the ports and chooses the first input; once. */
    void startBackgroundWork();
    void startBackgroundWorkAfter(int delayMillis);
    void showConnectionState();
    void paintBackground(juce::Graphics& g);
    /** Refills a list whose ports changed and shows its choice, unless the user is choosing in it. */
    void showPorts(midi::ModuleConnection::Direction direction);
    juce::ComboBox& listOf(midi::ModuleConnection::Direction direction) const;
    /** Its pop-up is open, or the user's change of its choice has not been handled yet. */
    bool isChoosing(midi::ModuleConnection::Direction direction) const;
    juce::String connectionReason() const;
    void presetsChanged(core::PresetStore::Change change) override;
    /** A command's outcome on the notice line: an error until the user acts again, else a while. */
    void tell(const CommandOutcome& outcome);
    void showStepOf(core::ChangedPresets changed);
    PresetButton* presetButton(int number) const { return presetRow.button(number); }
    /** The control in the focus order that is or holds `component`, or null. */
    juce::Component* focusStopOf(const juce::Component* component) const;
    /** Tab and Shift+Tab: to the next or previous control that can take the focus, round the panel. */
    void moveFocus(bool forwards);
    void chooseFileThen(juce::File (PresetFileDialogs::*choose)(), const std::function<void(const juce::File&)>& use);
    std::unique_ptr<juce::TextButton> addCommandButton(const PanelLayout::CommandButton& layout, CommandId command);

    std::unique_ptr<midi::MidiPorts> midiPorts;
    // Before every control that can have the focus: one that goes with the focus hands it to the
    // chosen preset's button, so the row outlives them.
    PresetRow presetRow {*this};
    std::unique_ptr<TitledComboBox> midiInputList;
    std::unique_ptr<TitledComboBox> midiOutputList;
    // The item each list was last shown with; another one is the user's choice on its way.
    int shownInputId = 0, shownOutputId = 0;
    int selectedPreset = 1;
    ConnectionBadge connectionBadge {[this] { return isConnected(); }, [this] { return connectionReason(); }};
    // Before everything that shows or changes the presets, so it is there for all of them.
    core::PresetStore presetStore;
    std::unique_ptr<PresetTable> presetTable;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<juce::TextButton> loadButton;
    std::unique_ptr<juce::TextButton> uploadAllPresetsButton;
    std::unique_ptr<juce::TextButton> requestAllPresetsButton;
    std::unique_ptr<juce::TextButton> uploadPresetButton;
    std::unique_ptr<juce::TextButton> requestPresetButton;
    juce::Image backgroundImage;
    juce::Image backdropAtPanelSize;
    juce::Image activeImage;
    juce::Image inactiveImage;

    std::vector<std::pair<CommandId, juce::Button*>> commandButtons;
    FocusRing focusRing {*this, [this](const juce::Component* component) { return focusStopOf(component); }};
    std::unique_ptr<PresetFileDialogs> fileDialogs;
    std::unique_ptr<UserMessages> userMessages;
    bool fileDialogOpen = false;
    PanelNotice notice;
    std::unique_ptr<PresetClipboard> clipboard;
    KeyOverlay keyOverlay;
    PresetDropTarget dropTarget {[this](const juce::File& file) { tell(commands->load(file)); }};
    std::unique_ptr<PresetRecovery> recovery;
    ConnectionView connectionView {*this};
    // Released first, so nothing from the MIDI thread reaches the members above.
    std::unique_ptr<midi::ModuleConnection> connection;
    std::unique_ptr<EditorCommands> commands;
    // Any click in the panel is the user acting: an error on the notice line goes then.
    struct ActionWatcher : juce::MouseListener
    {
        explicit ActionWatcher(PanelNotice& noticeToClear) : noticeShown(noticeToClear) {}
        void mouseDown(const juce::MouseEvent&) override { noticeShown.userActed(); }
        PanelNotice& noticeShown;
    } actionWatcher {notice};
    bool backgroundStarted = false, backgroundStartPosted = false;
    // A member rather than a posted call: a panel that goes before it fires leaves nothing behind.
    struct BackgroundStarter : juce::Timer
    {
        explicit BackgroundStarter(MainPanel& panelToStart) : panel(panelToStart) {}
        void timerCallback() override
        {
            stopTimer();
            panel.startBackgroundWork();
        }
        MainPanel& panel;
    } backgroundStarter {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainPanel)
};
} // namespace pentrix::app
