// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainPanel.h"

#include "CommandRegistry.h"
#include "Images.h"
#include "JuceMidiPorts.h"
#include "StartupPreload.h"

#include <algorithm>
#include <utility>

namespace pentrix::app
{
namespace
{
using Direction = midi::ModuleConnection::Direction;

// A command's outcome stays at least this long, unless the next one replaces it.
constexpr int outcomeMillis = 10000;

} // namespace

//==============================================================================
MainPanel::MainPanel()
    : MainPanel(std::make_unique<midi::JuceMidiPorts>(), nullptr, nullptr, BackgroundStart::afterFirstPaint)
{
}

MainPanel::MainPanel(std::unique_ptr<midi::MidiPorts> ports, std::unique_ptr<PresetFileDialogs> dialogs,
                     std::unique_ptr<UserMessages> messages, BackgroundStart backgroundStart)
    : fileDialogs(dialogs != nullptr ? std::move(dialogs) : std::make_unique<NativePresetFileDialogs>()),
      userMessages(messages != nullptr ? std::move(messages) : std::make_unique<AlertBoxMessages>())
{
    // The pictures are taken when first painted, at the size the display needs.
    setOpaque(true);
    midiPorts = std::move(ports);
    jassert(midiPorts != nullptr);

    setSize(PanelLayout::panel.getWidth(), PanelLayout::panel.getHeight());

    const auto makePortList =
        [&](const juce::String& title, const juce::String& textWhenEmpty, juce::Rectangle<int> bounds)
    {
        auto list = std::make_unique<TitledComboBox>();
        list->setTitle(title);
        addAndMakeVisible(*list);
        list->setBounds(bounds);
        list->setTextWhenNoChoicesAvailable(textWhenEmpty);
        list->setColour(juce::ComboBox::backgroundColourId, juce::Colour(PanelLayout::darkerRed));
        list->setColour(juce::ComboBox::outlineColourId, juce::Colour(PanelLayout::listOutline));
        return list;
    };

    midiInputList = makePortList("MIDI input port", "No MIDI Inputs Enabled", PanelLayout::inputList);
    midiOutputList = makePortList("MIDI output port", "No MIDI Output Enabled", PanelLayout::outputList);
    connection = std::make_unique<midi::ModuleConnection>(*midiPorts, connectionView, nullptr,
                                                          midi::ModuleConnection::Start::later);
    commands = std::make_unique<EditorCommands>(presetStore, *connection, *userMessages,
                                                [this](const CommandOutcome& outcome) { tell(outcome); });
    for (const auto direction : {Direction::input, Direction::output})
    {
        showPorts(direction);
        listOf(direction).addListener(this);
        // Each pick opens its port afresh, the one already chosen included.
        dynamic_cast<TitledComboBox&>(listOf(direction)).onItemPicked = [this, direction]
        { connection->holdList(direction, true); };
    }
    if (backgroundStart == BackgroundStart::atConstruction)
        startBackgroundWork();
    else
        // Should no paint come (a hidden window), the link starts all the same.
        startBackgroundWorkAfter(1000);

    addAndMakeVisible(presetRow);

    selectedPreset = 1;

    presetTable = std::make_unique<PresetTable>(presetStore);
    addAndMakeVisible(*presetTable);
    presetTable->setBounds(PanelLayout::table);
    presetTable->showPreset(selectedPreset);
    presetTable->onRefused = [this](const juce::String& reason) { notice.showUntilUserActs(reason); };
    presetTable->onPresetStep = [this](int step)
    {
        // As a preset button's click: past preset 1 or 9 there is none.
        if (auto* button = presetButton(selectedPreset + step))
            button->setToggleState(true, juce::sendNotificationSync);
    };
    presetStore.addListener(this);
    presetRow.showMarks(presetStore);
    addChildComponent(notice);
    notice.setBounds(PanelLayout::notice);
    clipboard = std::make_unique<PresetClipboard>(presetStore, notice);
    recovery = std::make_unique<PresetRecovery>(*this, presetStore, notice, PresetRecovery::defaultFolder(),
                                                PresetRecovery::writeDelayMillis,
                                                backgroundStart == BackgroundStart::atConstruction);

    saveButton = addCommandButton(PanelLayout::save, CommandId::save);
    loadButton = addCommandButton(PanelLayout::load, CommandId::load);
    requestPresetButton = addCommandButton(PanelLayout::requestPreset, CommandId::requestPreset);
    uploadPresetButton = addCommandButton(PanelLayout::uploadPreset, CommandId::uploadPreset);
    requestAllPresetsButton = addCommandButton(PanelLayout::requestAllPresets, CommandId::requestAllPresets);
    uploadAllPresetsButton = addCommandButton(PanelLayout::uploadAllPresets, CommandId::uploadAllPresets);

    // Keys reach the panel from whichever of its controls has the focus. The panel takes none
    // itself: given the focus, by the window or the window system, it leaves it on the control that
    // has it, or else hands it to the chosen preset's button.
    setWantsKeyboardFocus(false);
    for (auto* control : getFocusOrder())
        control->setMouseClickGrabsKeyboardFocus(true);
    addMouseListener(&actionWatcher, true);

    // Over the painted badge, last, so that it is found there; it draws nothing and takes no clicks.
    addAndMakeVisible(connectionBadge);
    connectionBadge.setBounds(PanelLayout::badge);
    addChildComponent(dropTarget);
    dropTarget.setBounds(getLocalBounds());
    addChildComponent(keyOverlay);
    keyOverlay.setBounds(getLocalBounds());
}

std::unique_ptr<juce::TextButton> MainPanel::addCommandButton(const PanelLayout::CommandButton& layout,
                                                              CommandId command)
{
    const juce::String text(layout.text);
    auto button = std::make_unique<juce::TextButton>(layout.name);
    addAndMakeVisible(*button);
    button->setBounds(layout.bounds);
    button->setColour(juce::TextButton::buttonColourId, juce::Colour(layout.colour));
    button->setButtonText(text);
    button->setTitle(text);
    button->setTooltip(text + " (" + CommandRegistry::keyName(command) + ")");
    button->addListener(this);
    commandButtons.emplace_back(command, button.get());
    return button;
}

MainPanel::~MainPanel()
{
    removeMouseListener(&actionWatcher);
    presetStore.removeListener(this);
    // The last presets go to the recovery file now.
    recovery = nullptr;

    // Its destructor waits for a running callback; after it nothing from the MIDI thread runs into
    // the members released below.
    connection.reset();

    midiInputList->removeListener(this);
    midiOutputList->removeListener(this);

    for (auto* button : {saveButton.get(), loadButton.get(), requestAllPresetsButton.get(),
                         uploadAllPresetsButton.get(), requestPresetButton.get(), uploadPresetButton.get()})
        button->removeListener(this);
}

//==============================================================================
void MainPanel::startBackgroundWorkAfter(int delayMillis)
{
    backgroundStarter.startTimer(delayMillis);
}

void MainPanel::startBackgroundWork()
{
    if (std::exchange(backgroundStarted, true))
        return;
    connection->start();
    connection->chooseFirstEnabledInput();
    if (recovery != nullptr)
        recovery->start();
}

void MainPanel::paint(juce::Graphics& g)
{
    // After the first frame is on screen.
    if (!std::exchange(backgroundStartPosted, true))
        startBackgroundWorkAfter(0);

    paintBackground(g);

    if (activeImage.isNull())
    {
        activeImage = juce::ImageCache::getFromMemory(Images::active_png, Images::active_pngSize);
        inactiveImage = juce::ImageCache::getFromMemory(Images::inactive_png, Images::inactive_pngSize);
    }
    const auto& badge = isConnected() ? activeImage : inactiveImage;
    const auto& area = PanelLayout::badge;
    const auto& picture = PanelLayout::badgePicture;
    g.drawImage(badge, area.getX(), area.getY(), area.getWidth(), area.getHeight(), picture.getX(), picture.getY(),
                picture.getWidth(), picture.getHeight());
}

void MainPanel::paintOverChildren(juce::Graphics& g)
{
    focusRing.paint(g);
}

std::unique_ptr<juce::ComponentTraverser> MainPanel::createKeyboardFocusTraverser()
{
    struct Traverser : public juce::KeyboardFocusTraverser
    {
        explicit Traverser(MainPanel& panelToFocus) : panel(panelToFocus) {}

        juce::Component* getDefaultComponent(juce::Component* parent) override
        {
            // Whether the window is on screen is the focus grab's own question, asked there once.
            if (parent == &panel)
                if (auto* button = panel.presetButton(panel.selectedPreset);
                    button != nullptr && isVisibleWithin(*button, panel))
                    return button;
            return juce::KeyboardFocusTraverser::getDefaultComponent(parent);
        }

        MainPanel& panel;
    };

    return std::make_unique<Traverser>(*this);
}

void MainPanel::mouseDown(const juce::MouseEvent& event)
{
    // A table or list with the focus would take keys meant for the panel, such as 1 to 9.
    if (event.eventComponent == this)
        if (auto* button = presetButton(selectedPreset); button != nullptr && button->isShowing())
            button->grabKeyboardFocus();
}

std::vector<juce::Component*> MainPanel::getFocusOrder() const
{
    std::vector<juce::Component*> order {midiInputList.get(), midiOutputList.get()};
    for (auto* button : presetRow.getChildren())
        order.push_back(button);
    order.push_back(presetTable.get());
    // As they read: the upper row, then the lower one.
    for (auto* button : {saveButton.get(), requestPresetButton.get(), requestAllPresetsButton.get(), loadButton.get(),
                         uploadPresetButton.get(), uploadAllPresetsButton.get()})
        order.push_back(button);
    return order;
}

juce::Component* MainPanel::focusStopOf(const juce::Component* component) const
{
    if (component == nullptr)
        return nullptr;
    for (auto* stop : getFocusOrder())
        if (stop == component || stop->isParentOf(component))
            return stop;
    return nullptr;
}

void MainPanel::moveFocus(bool forwards)
{
    const auto order = getFocusOrder();
    const auto count = (int)order.size();
    const auto current = std::find(order.begin(), order.end(), focusStopOf(getCurrentlyFocusedComponent()));
    int index = current != order.end() ? (int)std::distance(order.begin(), current) : (forwards ? -1 : count);

    // The table is one stop whether it takes the focus itself or hands it to a part of its own.
    const auto canTakeFocus = [](juce::Component& stop)
    {
        return stop.isShowing() && stop.isEnabled() &&
               (stop.getWantsKeyboardFocus() || juce::KeyboardFocusTraverser().getDefaultComponent(&stop) != nullptr);
    };
    for (int step = 0; step < count; ++step)
    {
        index = (index + (forwards ? 1 : count - 1)) % count;
        if (auto* stop = order[(size_t)index]; canTakeFocus(*stop))
        {
            stop->grabKeyboardFocus();
            return;
        }
    }
}

void MainPanel::paintBackground(juce::Graphics& g)
{
    // One artwork pixel per screen pixel: the half-size copy is what drawing the full artwork at
    // half size gives, to within rounding, at a quarter of its memory and with no rescaling; laid
    // over the fill once, it is copied rather than blended.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        if (backdropAtPanelSize.isNull())
        {
            auto* preloaded = dynamic_cast<PreloadedLookAndFeel*>(&getLookAndFeel());
            backdropAtPanelSize = StartupPreload::backdropAtPanelSize(
                preloaded != nullptr ? preloaded->getPreload().takeBackdrop() : juce::Image());
        }
        if (backdropAtPanelSize.isValid())
        {
            g.drawImageAt(backdropAtPanelSize, 0, 0);
            return;
        }
    }
    g.fillAll(juce::Colour(PanelLayout::fill));
    if (backgroundImage.isNull())
        backgroundImage = juce::ImageCache::getFromMemory(Images::back_png, Images::back_pngSize);
    g.drawImage(backgroundImage, 0, 0, 600, 650, 0, 0, 1200, 1300);
}

//==============================================================================
void MainPanel::setMidiInput(int index)
{
    connection->choose(Direction::input, index);
}

void MainPanel::setMidiOutput(int index)
{
    connection->choose(Direction::output, index);
}

juce::ComboBox& MainPanel::listOf(Direction direction) const
{
    return direction == Direction::input ? *midiInputList : *midiOutputList;
}

bool MainPanel::isChoosing(Direction direction) const
{
    const auto& list = listOf(direction);
    return list.isPopupActive() ||
           list.getSelectedId() != (direction == Direction::input ? shownInputId : shownOutputId);
}

void MainPanel::showPorts(Direction direction)
{
    // Not under an open pop-up or a choice on its way: its items must keep meaning the ports they
    // showed, and the connection keeps them until then.
    if (isChoosing(direction))
        return;

    auto& list = listOf(direction);
    auto& shownId = direction == Direction::input ? shownInputId : shownOutputId;

    const auto names = connection->listedNames(direction);
    bool same = names.size() == list.getNumItems();
    for (int i = 0; same && i < names.size(); ++i)
        same = list.getItemText(i) == names[i];
    if (!same)
    {
        list.clear(juce::dontSendNotification);
        list.addItemList(names, 1);
    }

    const auto choice = connection->choice(direction);
    if (choice.index >= 0)
        list.setSelectedId(choice.index + 1, juce::dontSendNotification);
    else if (choice.state == midi::ModuleConnection::PortState::none)
        list.setSelectedId(0, juce::dontSendNotification);
    else
        list.setText(choice.text, juce::dontSendNotification);
    shownId = list.getSelectedId();
}

juce::String MainPanel::connectionReason() const
{
    return connection != nullptr ? connection->state().reason : juce::String();
}

void MainPanel::comboBoxChanged(juce::ComboBox* box)
{
    for (const auto direction : {Direction::input, Direction::output})
    {
        auto& list = listOf(direction);
        if (box != &list)
            continue;

        // The item chosen still means the port it showed: the list was held until now.
        (direction == Direction::input ? shownInputId : shownOutputId) = list.getSelectedId();
        const int index = list.getSelectedItemIndex();
        if (direction == Direction::input)
            setMidiInput(index);
        else
            setMidiOutput(index);
        // Refilled now if the ports changed meanwhile.
        connection->holdList(direction, false);
        showPorts(direction);
    }
}

void MainPanel::showConnectionState()
{
    repaint(PanelLayout::badge);

    connectionBadge.stateChanged();
}

//==============================================================================
void MainPanel::buttonClicked(juce::Button* button)
{
    if (button->getRadioGroupId() == PresetRow::radioGroup)
    {
        // The button the radio group turns off reports too; only the one turned on counts.
        if (auto* presetButton = dynamic_cast<PresetButton*>(button))
            if (presetButton->getToggleState())
                choosePreset(presetButton->getValue());

        return;
    }

    notice.userActed();
    if (button == saveButton.get())
        // What the user saw at the click is saved: a dump, a drop or a paste may come while the
        // dialog is open.
        chooseFileThen(&PresetFileDialogs::chooseFileToSave,
                       [this, shown = presetStore.getPresets()](const juce::File& file)
                       { tell(commands->save(file, shown)); });
    else if (button == loadButton.get())
        chooseFileThen(&PresetFileDialogs::chooseFileToOpen,
                       [this](const juce::File& file) { tell(commands->load(file)); });
    else if (button == requestAllPresetsButton.get())
        tell(commands->requestAll());
    else if (button == uploadAllPresetsButton.get())
        tell(commands->uploadAll());
    else if (button == requestPresetButton.get())
        tell(commands->requestPreset(selectedPreset));
    else if (button == uploadPresetButton.get())
        tell(commands->uploadPreset(selectedPreset));
}

void MainPanel::compareWithModule()
{
    notice.userActed();
    tell(commands->compare());
}

void MainPanel::tell(const CommandOutcome& outcome)
{
    if (outcome.isError())
        notice.showUntilUserActs(outcome.text);
    else
        notice.show(outcome.text, outcomeMillis);
}

void MainPanel::chooseFileThen(juce::File (PresetFileDialogs::*choose)(),
                               const std::function<void(const juce::File&)>& use)
{
    // The dialog runs a modal loop of its own, in which the button can be clicked again.
    if (fileDialogOpen)
        return;

    const juce::Component::SafePointer<MainPanel> safeThis(this);
    fileDialogOpen = true;
    const auto file = ((*fileDialogs).*choose)();

    // The window may have been closed while the dialog was open.
    if (safeThis == nullptr)
        return;

    fileDialogOpen = false;
    if (file != juce::File())
        use(file);
}

bool MainPanel::keyPressed(const juce::KeyPress& key)
{
    notice.userActed();
    if (clipboard->keyPressed(key) || recovery->keyPressed(key))
        return true;

    const auto command = CommandRegistry::find(key, Command::Where::panel);
    if (!command)
        return false;

    for (const auto& [buttonCommand, button] : commandButtons)
        if (*command == buttonCommand)
        {
            buttonClicked(button);
            return true;
        }

    switch (*command)
    {
        // Tab in the panel's own order, whatever order a control inside it would take.
        case CommandId::nextControl:
        case CommandId::previousControl:
            moveFocus(*command == CommandId::nextControl);
            return true;
        // Space presses the focused button, as Return does.
        case CommandId::pressButton:
            if (auto* button = dynamic_cast<juce::Button*>(getCurrentlyFocusedComponent());
                button != nullptr && focusStopOf(button) == button)
            {
                button->triggerClick();
                return true;
            }
            return false;
        case CommandId::showKeys:
            keyOverlay.open(getCurrentlyFocusedComponent());
            return true;
        case CommandId::compare:
            compareWithModule();
            return true;
        case CommandId::undo:
            undo();
            return true;
        case CommandId::redo:
            redo();
            return true;
        case CommandId::choosePreset:
            // An open list takes its own keys; a preset key must not reach past it.
            if (juce::Component::getNumCurrentlyModalComponents() == 0)
                if (auto* button = presetButton(CommandRegistry::digitOf(key)))
                    button->setToggleState(true, juce::sendNotificationSync);
            return true;
        default:
            return false;
    }
}

void MainPanel::undo()
{
    showStepOf(presetStore.undo());
}

void MainPanel::redo()
{
    showStepOf(presetStore.redo());
}

void MainPanel::presetsChanged(core::PresetStore::Change change)
{
    if (change == core::PresetStore::Change::edited)
        notice.userActed();
    presetRow.showMarks(presetStore);
}

void MainPanel::showStepOf(core::ChangedPresets changed)
{
    if (changed.any() && !changed.contains(selectedPreset))
        if (auto* button = presetButton(changed.first()))
            button->setToggleState(true, juce::sendNotificationSync);
}

void MainPanel::choosePreset(int number)
{
    if (number == selectedPreset)
        return;

    selectedPreset = number;
    presetTable->showPreset(number);
}
} // namespace pentrix::app
