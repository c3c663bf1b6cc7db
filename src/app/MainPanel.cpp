// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainPanel.h"

#include "Images.h"
#include "JuceMidiPorts.h"
#include "StartupPreload.h"

#include <utility>

namespace pentrix::app
{
namespace
{
constexpr int presetRadioGroup = 1234;
const juce::Rectangle<int> badgeArea {364, 88, 161, 24};
using Direction = midi::ModuleConnection::Direction;

const juce::Rectangle<int> markArea {29, 3, 8, 8}; // top right of a preset button, clear of its text
constexpr juce::uint32 markColour = 0xfff5c518;
const juce::String changedText {"changed since the module last had it"};

juce::KeyPress commandKey(char key, int extraModifiers = 0)
{
    return juce::KeyPress(key, juce::ModifierKeys(juce::ModifierKeys::commandModifier | extraModifiers), 0);
}
/** "Ctrl+Shift+U", as a tooltip names a command's key. */
juce::String keyName(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    return juce::String(modifiers.isCommandDown() ? "Ctrl+" : "") + (modifiers.isShiftDown() ? "Shift+" : "") +
           juce::String::charToString((juce::juce_wchar)key.getKeyCode()).toUpperCase();
}
} // namespace

//==============================================================================
ChangedMark::ChangedMark()
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void ChangedMark::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(markColour));
    g.fillEllipse(getLocalBounds().toFloat());
}

//==============================================================================
PresetButton::PresetButton(int valueToUse) : juce::TextButton(juce::String(valueToUse)), value(valueToUse)
{
    setButtonText(juce::String(value));
}

//==============================================================================
MainPanel::ConnectionBadge::ConnectionBadge(std::function<bool()> isActive, std::function<juce::String()> reasonOfState)
    : active(std::move(isActive)), reason(std::move(reasonOfState))
{
    // Hovered for its tooltip; a click on it does nothing.
    setInterceptsMouseClicks(true, false);
}

juce::String MainPanel::ConnectionBadge::getStateText() const
{
    return active() ? "Connection: active" : "Connection: inactive";
}

std::unique_ptr<juce::AccessibilityHandler> MainPanel::ConnectionBadge::createAccessibilityHandler()
{
    // Read when asked, so the spoken state never lags behind the flag.
    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler(ConnectionBadge& badge)
            : juce::AccessibilityHandler(badge, juce::AccessibilityRole::staticText), owner(badge)
        {
        }

        juce::String getTitle() const override { return owner.getStateText(); }
        juce::String getDescription() const override { return owner.reason(); }

        ConnectionBadge& owner;
    };

    return std::make_unique<Handler>(*this);
}

//==============================================================================
MainPanel::MainPanel()
    : MainPanel(std::make_unique<midi::JuceMidiPorts>(), nullptr, nullptr, LinkStart::afterFirstPaint)
{
}

MainPanel::MainPanel(std::unique_ptr<midi::MidiPorts> ports, std::unique_ptr<PresetFileDialogs> dialogs,
                     std::unique_ptr<UserMessages> messages, LinkStart linkStart)
    : fileDialogs(dialogs != nullptr ? std::move(dialogs) : std::make_unique<NativePresetFileDialogs>()),
      userMessages(messages != nullptr ? std::move(messages) : std::make_unique<AlertBoxMessages>())
{
    // The background is taken when it is first painted, at the size the display needs.
    activeImage = juce::ImageCache::getFromMemory(Images::active_png, Images::active_pngSize);
    inactiveImage = juce::ImageCache::getFromMemory(Images::inactive_png, Images::inactive_pngSize);

    deviceManager = std::move(ports);
    jassert(deviceManager != nullptr);

    setSize(600, 650);

    const auto listBounds = [this](int y)
    { return juce::Rectangle<int>((int)(getWidth() * 0.3 + 79.0), y, (int)(getWidth() * 0.5 - 35.0), 20); };

    const auto makePortList = [&](const juce::String& title, const juce::String& textWhenEmpty, int y)
    {
        auto list = std::make_unique<TitledComboBox>();
        list->setTitle(title);
        addAndMakeVisible(*list);
        list->setBounds(listBounds(y));
        list->setTextWhenNoChoicesAvailable(textWhenEmpty);
        list->setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff570706));
        list->setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff000000));
        return list;
    };

    midiInputList = makePortList("MIDI input", "No MIDI Inputs Enabled", 120);
    midiOutputList = makePortList("MIDI output", "No MIDI Output Enabled", 150);
    connection = std::make_unique<midi::ModuleConnection>(*deviceManager, connectionView, nullptr,
                                                          midi::ModuleConnection::Start::later);
    for (const auto direction : {Direction::input, Direction::output})
    {
        showPorts(direction);
        listOf(direction).addListener(this);
        // Each pick opens its port afresh, the one already chosen included.
        dynamic_cast<TitledComboBox&>(listOf(direction)).onItemPicked = [this, direction]
        { connection->holdList(direction, true); };
    }
    if (linkStart == LinkStart::atConstruction)
        startLink();
    else
        // Should no paint come (a hidden window), the link starts all the same.
        startLinkAfter(1000);

    addAndMakeVisible(presetButtons);
    presetButtons.setTitle("Presets");
    presetButtons.setBounds(134, 188, (int)(getWidth() * 0.8), 30);

    for (int i = 0; i < protocol::SysexCodec::numPresets; ++i)
    {
        auto* button = new PresetButton(i + 1);
        button->setComponentID(juce::String(i + 1));
        button->addListener(this);
        presetButtons.addAndMakeVisible(button);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(presetRadioGroup);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff570706));
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffba0706));
        button->setBounds(32 + 40 * i, 0, 40, 30);
        button->setConnectedEdges((i != 0 ? juce::Button::ConnectedOnLeft : 0) |
                                  (i != protocol::SysexCodec::numPresets - 1 ? juce::Button::ConnectedOnRight : 0));
        button->setTitle(button->getButtonText());
        button->setTooltip("Preset " + juce::String(i + 1) + " (" + juce::String(i + 1) + ")");
        auto* mark = new ChangedMark();
        mark->setBounds(markArea);
        button->addChildComponent(mark);

        if (i == 0)
            button->setToggleState(true, juce::dontSendNotification);
    }

    selectedPreset = 1;

    presetTable = std::make_unique<PresetTable>(presetStore);
    addAndMakeVisible(*presetTable);
    presetTable->setBounds(66, 230, 468, 266);
    presetTable->showPreset(selectedPreset);
    presetTable->onRefused = [this](const juce::String& reason) { notice.show(reason, 5000); };
    presetTable->onPresetStep = [this](int step)
    {
        // As a preset button's click: past preset 1 or 9 there is none.
        if (auto* button = presetButton(selectedPreset + step))
            button->setToggleState(true, juce::sendNotificationSync);
    };
    presetStore.addListener(this);
    showChangedPresets();
    addChildComponent(notice);
    notice.setBounds(74, 555, 452, 30);
    clipboard = std::make_unique<PresetClipboard>(presetStore, notice);
    recovery = std::make_unique<PresetRecovery>(*this, presetStore, notice);

    const auto shift = juce::ModifierKeys::shiftModifier;
    saveButton = addCommandButton("save", "save to disk", {74, 500, 140, 20}, 0xffba0706, commandKey('s'));
    loadButton = addCommandButton("load", "load from file", {74, 525, 140, 20}, 0xff570706, commandKey('o'));
    requestPresetButton =
        addCommandButton("download preset", "request preset", {230, 500, 140, 20}, 0xffba0706, commandKey('r'));
    uploadPresetButton =
        addCommandButton("upload preset", "upload preset", {230, 525, 140, 20}, 0xff570706, commandKey('u'));
    requestAllPresetsButton = addCommandButton("download all presets", "request all presets", {386, 500, 140, 20},
                                               0xffba0706, commandKey('r', shift));
    uploadAllPresetsButton =
        addCommandButton("upload", "upload all presets", {386, 525, 140, 20}, 0xff570706, commandKey('u', shift));

    // Keys reach the panel from whichever of its controls has the focus, or from itself.
    setWantsKeyboardFocus(true);

    // Over the painted badge, last, so that it is found there; it draws nothing and takes no clicks.
    addAndMakeVisible(connectionBadge);
    connectionBadge.setBounds(badgeArea);
    addChildComponent(dropTarget);
    dropTarget.setBounds(getLocalBounds());
}

std::unique_ptr<juce::TextButton> MainPanel::addCommandButton(const juce::String& name, const juce::String& text,
                                                              juce::Rectangle<int> bounds, juce::uint32 colour,
                                                              const juce::KeyPress& key)
{
    auto button = std::make_unique<juce::TextButton>(name);
    addAndMakeVisible(*button);
    button->setBounds(bounds);
    button->setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
    button->setButtonText(text);
    button->setTitle(text);
    button->setTooltip(text + " (" + keyName(key) + ")");
    button->addListener(this);
    commandKeys.emplace_back(key, button.get());
    return button;
}

MainPanel::~MainPanel()
{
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

    for (auto* button : presetButtons.getChildren())
        button->deleteAllChildren(); // the marks
    presetButtons.deleteAllChildren();
}

//==============================================================================
void MainPanel::startLinkAfter(int delayMillis)
{
    linkStarter.startTimer(delayMillis);
}

void MainPanel::startLink()
{
    if (std::exchange(linkStarted, true))
        return;
    connection->start();
    connection->chooseFirstEnabledInput();
}

void MainPanel::paint(juce::Graphics& g)
{
    // After the first frame is on screen.
    if (!std::exchange(linkStartPosted, true))
        startLinkAfter(0);

    g.fillAll(juce::Colour(0xffeeefea));
    paintBackground(g);

    const auto& badge = isConnected() ? activeImage : inactiveImage;
    g.drawImage(badge, badgeArea.getX(), badgeArea.getY(), badgeArea.getWidth(), badgeArea.getHeight(), 0, 0, 322, 48);
}

void MainPanel::paintBackground(juce::Graphics& g)
{
    // One artwork pixel per screen pixel: the half-size copy is what drawing the full artwork at
    // half size gives, to within rounding, at a quarter of its memory and with no rescaling.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        if (backgroundAtPanelSize.isNull())
        {
            auto* preloaded = dynamic_cast<PreloadedLookAndFeel*>(&getLookAndFeel());
            backgroundAtPanelSize = StartupPreload::backgroundAtPanelSize(
                preloaded != nullptr ? preloaded->getPreload().takeBackground() : juce::Image());
        }
        if (backgroundAtPanelSize.isValid())
        {
            g.drawImageAt(backgroundAtPanelSize, 0, 0);
            return;
        }
    }
    if (backgroundImage.isNull())
        backgroundImage = juce::ImageCache::getFromMemory(Images::back_png, Images::back_pngSize);
    g.drawImage(backgroundImage, 0, 0, 600, 650, 0, 0, 1200, 1300);
}

void MainPanel::resized() {}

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

bool MainPanel::sendToModule(const protocol::SysexCodec::Bytes& message)
{
    return connection->send(message) != midi::ModuleConnection::Sent::notSent;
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

void MainPanel::applyDump(const midi::MidiInbox::Update& update)
{
    presetStore.applyDump(update);
}

void MainPanel::showConnectionState()
{
    repaint(badgeArea);

    if (auto* handler = connectionBadge.getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

//==============================================================================
void MainPanel::buttonClicked(juce::Button* button)
{
    if (button->getRadioGroupId() == presetRadioGroup)
    {
        // The button the radio group turns off reports too; only the one turned on counts.
        if (auto* presetButton = dynamic_cast<PresetButton*>(button))
            if (presetButton->getToggleState())
                presetChanged(presetButton->getValue());

        return;
    }

    const int presetIndex = selectedPreset - 1;

    if (button == saveButton.get())
        // What the user saw at the click is saved: a dump, a drop or a paste may come while the
        // dialog is open.
        chooseFileThen(&PresetFileDialogs::chooseFileToSave,
                       [this, shown = presetStore.getPresets()](const juce::File& file)
                       { fileActions.save(file, shown); });
    else if (button == loadButton.get())
        chooseFileThen(&PresetFileDialogs::chooseFileToOpen,
                       [this](const juce::File& file) { fileActions.load(file); });
    else if (button == requestAllPresetsButton.get())
        sendToModule(protocol::SysexCodec::requestAllPresets());
    else if (button == uploadAllPresetsButton.get() && connection->isOutputOpen())
        uploader.uploadAll(uploadSend());
    else if (button == requestPresetButton.get())
        sendToModule(protocol::SysexCodec::requestPreset(presetIndex));
    else if (button == uploadPresetButton.get() && connection->isOutputOpen())
        uploader.upload(uploadSend(), presetIndex);
}

core::PresetStore::Send MainPanel::uploadSend()
{
    // The module holds a preset only if it was sent while the module answered on these ports.
    return [this](const protocol::SysexCodec::Bytes& dump)
    { return connection->send(dump) == midi::ModuleConnection::Sent::sentToAnsweringModule; };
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

PresetButton* MainPanel::presetButton(int number)
{
    return dynamic_cast<PresetButton*>(presetButtons.getChildComponent(number - 1));
}

bool MainPanel::keyPressed(const juce::KeyPress& key)
{
    if (clipboard->keyPressed(key) || recovery->keyPressed(key))
        return true;

    for (const auto& [commandKeyPress, button] : commandKeys)
        if (key == commandKeyPress)
        {
            buttonClicked(button);
            return true;
        }

    const auto undoKey = commandKey('z'), redoKey = commandKey('z', juce::ModifierKeys::shiftModifier);
    if (key == undoKey)
        undo();
    else if (key == redoKey || key == commandKey('y'))
        redo();
    else if (const int number = key.getKeyCode() - '0';
             number >= 1 && number <= protocol::SysexCodec::numPresets &&
             key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        // An open list takes its own keys; a preset key must not reach past it.
        if (juce::Component::getNumCurrentlyModalComponents() == 0)
            if (auto* button = presetButton(number))
                button->setToggleState(true, juce::sendNotificationSync);
    }
    else
        return false;

    return true;
}

void MainPanel::undo()
{
    showStepOf(presetStore.undo());
}

void MainPanel::redo()
{
    showStepOf(presetStore.redo());
}

void MainPanel::presetsChanged(core::PresetStore::Change)
{
    showChangedPresets();
}

void MainPanel::showStepOf(core::ChangedPresets changed)
{
    if (changed.any() && !changed.contains(selectedPreset))
        if (auto* button = presetButton(changed.first()))
            button->setToggleState(true, juce::sendNotificationSync);
}

void MainPanel::showChangedPresets()
{
    for (int number = 1; number <= protocol::SysexCodec::numPresets; ++number)
    {
        auto* button = presetButton(number);
        if (button == nullptr)
            continue;

        const bool changed = presetStore.differsFromModule(number);
        if (auto* mark = button->getChildComponent(0))
            mark->setVisible(changed);
        button->setDescription("Preset " + juce::String(number) + (changed ? ", " + changedText : juce::String()));
    }
}

void MainPanel::presetChanged(int number)
{
    if (number == selectedPreset)
        return;

    selectedPreset = number;
    presetTable->showPreset(number);
}
} // namespace pentrix::app
