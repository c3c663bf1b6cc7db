// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainComponent.h"

#include "Images.h"
#include "JuceMidiPorts.h"
#include "StartupPreload.h"

namespace
{
// Builds the fixed 600 by 650 panel and ties its controls to the MIDI ports, the preset table and
// the preset files. Taking a port restarts a handshake: a Probe goes out, and the badge turns
// active once a message that connects comes in. Incoming MIDI is answered on the thread that
// delivers it, while dumps are handed through inbox to the table on the message thread. Clicks and
// command keys meet in buttonClicked, and preset changes in presetChanged. followPortChanges keeps
// the lists and the open ports in step with what is plugged in.
constexpr int presetRadioGroup = 1234;
// Shared by the painting, the repaint on a change of state and the bounds of connectionBadge, so
// that the picture and its tooltip area coincide.
const juce::Rectangle<int> badgeArea {364, 88, 161, 24};
// How long the module may take to answer a Probe before the badge says that it did not.
constexpr juce::uint32 probeAnswerMillis = 2000;

/** The names as the list shows them: two ports of one name become "Name" and "Name (2)". */
juce::StringArray shownNames(const juce::Array<juce::MidiDeviceInfo>& ports)
{
    // Keeps the order of the ports: the item at index i stands for ports[i], and takeInput and
    // takeOutput rely on that.
    juce::StringArray names;
    for (const auto& port : ports)
        names.add(port.name);
    // The first of several equal names stays without a number, and names that differ in case count
    // as different.
    names.appendNumbersToDuplicates(false, false);
    return names;
}

int indexOfIdentifier(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference(i).identifier == identifier)
            return i;
    // showChoice adds 1 to this, which makes item ID 0, no selection.
    return -1;
}

/** A port of this name that was not listed before: a port that was unplugged, back again. */
int indexOfReturned(const juce::Array<juce::MidiDeviceInfo>& ports, const juce::Array<juce::MidiDeviceInfo>& before,
                    const juce::String& name)
{
    // The name alone is not enough: a second port of the same name that was listed all along must
    // not be taken for the one that came back.
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference(i).name == name && indexOfIdentifier(before, ports.getReference(i).identifier) < 0)
            return i;
    return -1;
}

void fillPortList(juce::ComboBox& list, const juce::Array<juce::MidiDeviceInfo>& ports)
{
    // Filled silently, or comboBoxChanged would take a port while the list is being rebuilt. This
    // also drops the selection, so showChoice has to follow where a choice exists.
    list.clear(juce::dontSendNotification);
    // Item IDs start at 1, as a ComboBox uses 0 for no selection.
    list.addItemList(shownNames(ports), 1);
}

// A preset button is 40 wide, so the mark ends at 29 + 8 = 37, three short of the right edge.
const juce::Rectangle<int> markArea {29, 3, 8, 8}; // top right of a preset button, clear of its text
constexpr juce::uint32 markColour = 0xfff5c518;
const juce::String changedText {"changed since the module last had it"};

juce::KeyPress commandKey(char key, int extraModifiers = 0)
{
    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS. A text character of 0
    // matches any in JUCE's comparison, and letters compare without regard to case, so 's' also
    // matches a press reported as 'S'.
    return juce::KeyPress(key, juce::ModifierKeys(juce::ModifierKeys::commandModifier | extraModifiers), 0);
}
/** "Ctrl+Shift+U", as a tooltip names a command's key. */
juce::String describeKey(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    return juce::String(modifiers.isCommandDown() ? "Ctrl+" : "") + (modifiers.isShiftDown() ? "Shift+" : "") +
           juce::String::charToString((juce::juce_wchar)key.getKeyCode()).toUpperCase();
}
} // namespace

//==============================================================================
ChangedMark::ChangedMark()
{
    // Clicks on the mark go through to the preset button beneath it.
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
MainContentComponent::ConnectionBadge::ConnectionBadge(const std::atomic<bool>& connectedFlag,
                                                       std::function<juce::String()> describeState)
    : connected(connectedFlag), describe(std::move(describeState))
{
    // Hovered for its tooltip; a click on it does nothing.
    setInterceptsMouseClicks(true, false);
}

juce::String MainContentComponent::ConnectionBadge::getStateText() const
{
    // Atomic, as the flag is also set from the MIDI thread.
    return connected.load() ? "Connection: active" : "Connection: inactive";
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::ConnectionBadge::createAccessibilityHandler()
{
    // Read when asked, so the spoken state never lags behind the flag.
    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler(ConnectionBadge& badge)
            : juce::AccessibilityHandler(badge, juce::AccessibilityRole::staticText), owner(badge)
        {
        }

        juce::String getTitle() const override { return owner.getStateText(); }
        juce::String getDescription() const override { return owner.describe(); }

        // A reference is enough, as the component owns its accessibility handler and outlives it.
        ConnectionBadge& owner;
    };

    return std::make_unique<Handler>(*this);
}

//==============================================================================
MainContentComponent::MainContentComponent() : MainContentComponent(std::make_unique<JuceMidiPorts>()) {}

MainContentComponent::MainContentComponent(std::unique_ptr<MidiPorts> ports, std::unique_ptr<PresetFileDialogs> dialogs)
    : fileDialogs(dialogs != nullptr ? std::move(dialogs) : std::make_unique<NativePresetFileDialogs>())
{
    // The background is taken when it is first painted, at the size the display needs.
    activeImage = juce::ImageCache::getFromMemory(Images::active_png, Images::active_pngSize);
    inactiveImage = juce::ImageCache::getFromMemory(Images::inactive_png, Images::inactive_pngSize);

    deviceManager = std::move(ports);
    jassert(deviceManager != nullptr);

    // Set before the children are placed, as their bounds are worked out from getWidth().
    setSize(600, 650);

    // At a width of 600 the lists start at 180 + 79 = 259 and are 300 - 35 = 265 wide.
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
    inputPorts = deviceManager->getInputs();
    fillPortList(*midiInputList, inputPorts);
    midiInputList->addListener(this);

    // The first input that is already enabled is taken, and the search ends there.
    for (int i = 0; i < inputPorts.size(); ++i)
    {
        if (deviceManager->isInputEnabled(inputPorts.getReference(i).identifier))
        {
            setMidiInput(i);
            break;
        }
    }

    // ID 0 means that the loop left no port selected, so the first in the list is tried. With no
    // ports at all, index 0 is out of range and takeInput leaves the choice empty.
    if (midiInputList->getSelectedId() == 0)
        setMidiInput(0);

    midiOutputList = makePortList("MIDI output", "No MIDI Output Enabled", 150);
    // Listed but not opened: unlike the input, no output is taken during construction.
    outputPorts = deviceManager->getOutputs();
    fillPortList(*midiOutputList, outputPorts);
    midiOutputList->addListener(this);

    addAndMakeVisible(presetButtons);
    presetButtons.setTitle("Presets");
    presetButtons.setBounds(134, 188, (int)(getWidth() * 0.8), 30);

    for (int i = 0; i < 9; ++i)
    {
        // Owned by presetButtons only as a child, which JUCE does not delete by itself; the
        // destructor does that.
        auto* button = new PresetButton(i + 1);
        button->setComponentID(juce::String(i + 1));
        button->addListener(this);
        presetButtons.addAndMakeVisible(button);
        button->setClickingTogglesState(true);
        // Turning one button on turns the other eight off, which is why buttonClicked looks at the
        // toggle state.
        button->setRadioGroupId(presetRadioGroup);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff570706));
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffba0706));
        // The buttons touch: the first starts at 32 and the ninth at 32 + 320 = 352. The connected
        // edges make them look like one bar.
        button->setBounds(32 + 40 * i, 0, 40, 30);
        button->setConnectedEdges((i != 0 ? juce::Button::ConnectedOnLeft : 0) |
                                  (i != 8 ? juce::Button::ConnectedOnRight : 0));
        button->setTitle(button->getButtonText());
        button->setTooltip("Preset " + juce::String(i + 1) + " (" + juce::String(i + 1) + ")");
        // The button's only child, so showChangedPresets finds it at index 0.
        auto* mark = new ChangedMark();
        mark->setBounds(markArea);
        button->addChildComponent(mark);

        // Silent, as the listener is already attached and presetChanged would use presetTable,
        // which does not exist yet.
        if (i == 0)
            button->setToggleState(true, juce::dontSendNotification);
    }

    selectedPreset = 1;

    presetTable = std::make_unique<TableDemoComponent>();
    addAndMakeVisible(*presetTable);
    presetTable->setBounds(66, 230, 468, 266);
    presetTable->setCurrentPreset(selectedPreset);
    // Can run while recovery does not exist, as it is created further down and released first in
    // the destructor; hence the null check.
    presetTable->onStoreChanged = [this]
    {
        showChangedPresets();
        if (recovery != nullptr)
            recovery->storeChanged();
    };
    // Sets the marks and the spoken descriptions for the first time, before any change is
    // reported.
    showChangedPresets();
    addChildComponent(notice);
    notice.setBounds(74, 555, 452, 30);
    clipboard = std::make_unique<PresetClipboard>(*presetTable, notice);
    recovery = std::make_unique<PresetRecovery>(*this, *presetTable, notice);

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
    // The starting text, so that the first followPortChanges does not announce a state that has
    // not changed.
    badgeDescriptionShown = describeConnection();

    // Twice a second: a listing is a few calls to the MIDI service, and a module that goes is
    // shown gone well within two seconds.
    portWatch.startTimer(500);
}

std::unique_ptr<juce::TextButton> MainContentComponent::addCommandButton(const juce::String& name,
                                                                         const juce::String& text,
                                                                         juce::Rectangle<int> bounds,
                                                                         juce::uint32 colour, const juce::KeyPress& key)
{
    auto button = std::make_unique<juce::TextButton>(name);
    addAndMakeVisible(*button);
    button->setBounds(bounds);
    button->setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
    button->setButtonText(text);
    button->setTitle(text);
    button->setTooltip(text + " (" + describeKey(key) + ")");
    button->addListener(this);
    // Holds a plain pointer to a button that the caller keeps; keyPressed uses it to run the
    // button's command.
    commandKeys.emplace_back(key, button.get());
    return button;
}

MainContentComponent::~MainContentComponent()
{
    // First of all, so that no port check takes a port again during the teardown.
    portWatch.stopTimer();
    // The last presets go to the recovery file now, while the table still holds them.
    recovery = nullptr;

    // Waits for a running callback; after it no MIDI callback runs into the members released below.
    if (registeredInput.isNotEmpty())
        deviceManager->removeInputCallback(registeredInput, this);

    midiInputList->removeListener(this);
    midiOutputList->removeListener(this);

    for (auto* button : {saveButton.get(), loadButton.get(), requestAllPresetsButton.get(),
                         uploadAllPresetsButton.get(), requestPresetButton.get(), uploadPresetButton.get()})
        button->removeListener(this);

    for (auto* button : presetButtons.getChildren())
        button->deleteAllChildren(); // the marks
    // Deletes the direct children only, so the marks inside the buttons had to go before.
    presetButtons.deleteAllChildren();
}

//==============================================================================
void MainContentComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffeeefea));
    paintBackground(g);

    // Read at each paint, so setConnected has only to ask for a repaint of badgeArea.
    const auto& badge = isConnected.load() ? activeImage : inactiveImage;
    // The picture has 322 by 48 pixels for an area of 161 by 24, so a display at double scale
    // shows it without enlarging.
    g.drawImage(badge, badgeArea.getX(), badgeArea.getY(), badgeArea.getWidth(), badgeArea.getHeight(), 0, 0, 322, 48);
}

void MainContentComponent::paintBackground(juce::Graphics& g)
{
    // One artwork pixel per screen pixel: the half-size copy is what drawing the full artwork at
    // half size gives, to within rounding, at a quarter of its memory and with no rescaling.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        // Fetched once and kept for later paints. With another look-and-feel the cast gives null,
        // and an empty image is passed on instead of a preloaded one.
        if (backgroundAtPanelSize.isNull())
        {
            auto* preloaded = dynamic_cast<PreloadedLookAndFeel*>(&getLookAndFeel());
            backgroundAtPanelSize = StartupPreload::backgroundAtPanelSize(
                preloaded != nullptr ? preloaded->getPreload().takeBackground() : juce::Image());
        }
        // Without a valid copy the painting goes on to the full artwork below, as it does at any
        // scale other than 1.
        if (backgroundAtPanelSize.isValid())
        {
            g.drawImageAt(backgroundAtPanelSize, 0, 0);
            return;
        }
    }
    if (backgroundImage.isNull())
        backgroundImage = juce::ImageCache::getFromMemory(Images::back_png, Images::back_pngSize);
    // The whole artwork of 1200 by 1300 is scaled to the panel's 600 by 650.
    g.drawImage(backgroundImage, 0, 0, 600, 650, 0, 0, 1200, 1300);
}

void MainContentComponent::resized() {}

//==============================================================================
void MainContentComponent::setMidiInput(int index)
{
    takeInput(index);
    restartHandshake();
}

void MainContentComponent::setMidiOutput(int index)
{
    takeOutput(index);
    restartHandshake();
}

void MainContentComponent::takeInput(int index)
{
    // The old registration goes before the new one is made, so messages from two inputs do not
    // mix.
    if (registeredInput.isNotEmpty())
        deviceManager->removeInputCallback(registeredInput, this);
    registeredInput = {};
    chosenInput = {};

    // No port, no registration: an empty identifier would stand for every enabled input.
    if (juce::isPositiveAndBelow(index, inputPorts.size()))
    {
        const auto port = inputPorts[index];
        if (!deviceManager->isInputEnabled(port.identifier))
            deviceManager->setInputEnabled(port.identifier, true);

        // Asked again, since enabling a port can fail, for instance when another program holds it.
        // Only an enabled port gets the callback and becomes registeredInput.
        const bool enabled = deviceManager->isInputEnabled(port.identifier);
        if (enabled)
        {
            deviceManager->addInputCallback(port.identifier, this);
            registeredInput = port.identifier;
        }
        // The shown name is read from the list by index, so the list has to match inputPorts at
        // this point. It is kept for the time when the port is no longer listed.
        chosenInput = {port, midiInputList->getItemText(index), enabled ? PortState::open : PortState::cannotOpen};
    }

    lastInputIndex = index;
    showChoice(*midiInputList, inputPorts, chosenInput);
}

void MainContentComponent::takeOutput(int index)
{
    // The old port is closed before the next is opened, so choosing the same port again does not
    // meet its own open handle.
    midiOutput.reset();
    chosenOutput = {};

    if (juce::isPositiveAndBelow(index, outputPorts.size()))
    {
        const auto port = outputPorts[index];
        auto opened = deviceManager->openOutput(port.identifier);
        // The state is worked out before the next statement moves the opened port away and leaves
        // the pointer null.
        chosenOutput = {port, midiOutputList->getItemText(index),
                        opened != nullptr ? PortState::open : PortState::cannotOpen};
        midiOutput.reset(std::move(opened));
    }

    showChoice(*midiOutputList, outputPorts, chosenOutput);
}

void MainContentComponent::showChoice(juce::ComboBox& list, const juce::Array<juce::MidiDeviceInfo>& ports,
                                      const ChosenPort& chosen)
{
    // Each case updates the list silently; a notification would reach comboBoxChanged and take the
    // port again.
    switch (chosen.state)
    {
        case PortState::open:
            list.setSelectedId(indexOfIdentifier(ports, chosen.port.identifier) + 1, juce::dontSendNotification);
            break;
        case PortState::cannotOpen:
            // This text matches no item, so no item counts as selected and the user can pick the
            // same port again to retry.
            list.setText(chosen.shownAs + " (cannot be opened)", juce::dontSendNotification);
            break;
        case PortState::disconnected:
            list.setText(chosen.shownAs + " (disconnected)", juce::dontSendNotification);
            break;
        case PortState::none:
            list.setSelectedId(0, juce::dontSendNotification);
            break;
    }
}

void MainContentComponent::followPortChanges()
{
    // Both lists are brought up to date before the handshake, as its Probe needs the output and
    // its answer needs the input. A result of 0 or more is the index of a port that came back.
    const int inputBack = followPorts(*midiInputList, inputPorts, deviceManager->getInputs(), chosenInput,
                                      [this]
                                      {
                                          // Disabled too: a port that comes back under its
                                          // identifier is then opened anew.
                                          deviceManager->removeInputCallback(registeredInput, this);
                                          // Both calls need the identifier, so it is emptied after
                                          // them.
                                          deviceManager->setInputEnabled(registeredInput, false);
                                          registeredInput = {};
                                      });
    if (inputBack >= 0)
        takeInput(inputBack);

    const int outputBack = followPorts(*midiOutputList, outputPorts, deviceManager->getOutputs(), chosenOutput,
                                       [this] { midiOutput.reset(); });
    if (outputBack >= 0)
        takeOutput(outputBack);

    // One Probe, as for a port the user chose, also when both ports came back together.
    if (inputBack >= 0 || outputBack >= 0)
        restartHandshake();

    // The description also depends on the clock: "Waiting" turns into "No answer" with no port
    // event. Comparing it with the text last shown reports each change once.
    if (const auto description = describeConnection(); description != badgeDescriptionShown)
        showConnectionState();
}

int MainContentComponent::followPorts(juce::ComboBox& list, juce::Array<juce::MidiDeviceInfo>& shown,
                                      const juce::Array<juce::MidiDeviceInfo>& now, ChosenPort& chosen,
                                      const std::function<void()>& letGo)
{
    // Not under an open pop-up: its items must keep meaning the ports they showed.
    if (now == shown || list.isPopupActive())
        return -1;

    // The old listing is kept for indexOfReturned, which tells a port that is new from one that
    // was there before.
    const auto before = std::exchange(shown, now);
    fillPortList(list, shown);

    // A port of another name under the chosen identifier is another port: ALSA gives a program
    // that starts the number of one that ended.
    if (chosen.state == PortState::open && !shown.contains(chosen.port))
    {
        // Runs while the port still counts as open; after it the choice keeps its name, by which a
        // returning port is recognised.
        letGo();
        chosen.state = PortState::disconnected;
        setConnected(false);
    }

    showChoice(list, shown, chosen);
    // Also searched in the round that found the port gone: if it vanished and a port of the same
    // name appeared under a new identifier between two listings, it is taken at once.
    return chosen.state == PortState::disconnected ? indexOfReturned(shown, before, chosen.port.name) : -1;
}

void MainContentComponent::restartHandshake()
{
    // Before the Probe goes out: a quick answer sets the flag from the MIDI thread, and clearing
    // it afterwards would lose that answer.
    setConnected(false);
    if (sendToModule(SysexCodec::probe()))
        probeSentAt = juce::Time::getMillisecondCounter();
}

juce::String MainContentComponent::describeConnection() const
{
    // The first reason that applies is given: connected, no output chosen, output trouble, input
    // trouble, then waiting or silence. With both ports unplugged the text names the output.
    if (isConnected.load())
        return "The module answered on the chosen ports.";

    const auto failure = [](const ChosenPort& chosen, const char* which) -> juce::String
    {
        if (chosen.state == PortState::cannotOpen)
            return "The MIDI " + juce::String(which) + " port \"" + chosen.shownAs + "\" cannot be opened.";
        if (chosen.state == PortState::disconnected)
            return "The MIDI " + juce::String(which) + " port \"" + chosen.shownAs + "\" is disconnected.";
        return {};
    };

    if (chosenOutput.state == PortState::none)
        return "No MIDI output port is chosen.";
    for (const auto& text : {failure(chosenOutput, "output"), failure(chosenInput, "input")})
        if (text.isNotEmpty())
            return text;
    // The unsigned difference stays right when the counter wraps: sent at 4294967000 and read at
    // 704, it gives 296 + 704 = 1000, so still waiting.
    if (juce::Time::getMillisecondCounter() - probeSentAt < probeAnswerMillis)
        return "Waiting for the module to answer.";
    return "No answer from the module within 2 seconds.";
}

bool MainContentComponent::sendToModule(const SysexCodec::Bytes& message)
{
    return midiOutput.send(message.data(), static_cast<int>(message.size()));
}

void MainContentComponent::comboBoxChanged(juce::ComboBox* box)
{
    // With nothing selected the index is -1, which takeInput and takeOutput treat as no port.
    if (box == midiInputList.get())
        setMidiInput(midiInputList->getSelectedItemIndex());
    else if (box == midiOutputList.get())
        setMidiOutput(midiOutputList->getSelectedItemIndex());
}

void MainContentComponent::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // An exception would end JUCE's MIDI input for good; a lost message is the lesser harm.
    try
    {
        // Runs on JUCE's MIDI thread, not on the message thread.
        recogniseIncoming(message);
    }
    catch (...)
    {
        jassertfalse;
    }
}

void MainContentComponent::recogniseIncoming(const juce::MidiMessage& message)
{
    // Points into the message, so it is used within this call and not kept.
    const auto* data = message.getRawData();
    const auto size = static_cast<std::size_t>(message.getRawDataSize());
    const auto response = EditorProtocol::respond(data, size);

    // The replies go out here, before a dump is applied on the message thread.
    std::size_t sent = 0;
    // Counts what has gone out, so no reply is sent twice. With three replies, one of them before
    // connecting, the first is sent, the flag is set, and the second call sends the other two.
    const auto sendUpTo = [&](std::size_t count)
    {
        for (; sent < count; ++sent)
            sendToModule(response.replies[sent]);
    };

    if (response.connects)
    {
        sendUpTo(response.repliesBeforeConnecting);
        setConnected(true);
    }
    sendUpTo(response.replies.size());

    inbox.post(EditorProtocol::decodeDump(data, response.kind));
}

void MainContentComponent::applyDump(const MidiInbox::Update& update)
{
    presetTable->applyDump(update);
}

void MainContentComponent::setConnected(bool connected)
{
    isConnected = connected;

    // Repainting and accessibility events belong to the message thread; from the MIDI thread the
    // work is handed over to it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        showConnectionState();
    else
        badgeRefresh.triggerAsyncUpdate();
}

void MainContentComponent::showConnectionState()
{
    repaint(badgeArea);
    // Remembered so that followPortChanges does not announce the same state again.
    badgeDescriptionShown = describeConnection();

    if (auto* handler = connectionBadge.getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

//==============================================================================
void MainContentComponent::buttonClicked(juce::Button* button)
{
    // The command buttons have no radio group, so they pass on to the comparisons below.
    if (button->getRadioGroupId() == presetRadioGroup)
    {
        // The button the radio group turns off reports too; only the one turned on counts.
        if (auto* presetButton = dynamic_cast<PresetButton*>(button))
            if (presetButton->getToggleState())
                presetChanged(presetButton->getValue());

        return;
    }

    // The panel counts presets from 1 and the codec from 0: preset 4 is index 3.
    const int presetIndex = selectedPreset - 1;

    // The choice of file and its use are passed as member pointers, so saving and loading share
    // one guard against a second dialog. The uploads also require an open output; without one a
    // click on them does nothing.
    if (button == saveButton.get())
        chooseFileThen(&PresetFileDialogs::chooseFileToSave, &TableDemoComponent::saveDataToXml);
    else if (button == loadButton.get())
        chooseFileThen(&PresetFileDialogs::chooseFileToOpen, &TableDemoComponent::loadXmlFile);
    else if (button == requestAllPresetsButton.get())
        sendToModule(SysexCodec::requestAllPresets());
    else if (button == uploadAllPresetsButton.get() && midiOutput.isOpen())
        presetTable->uploadAllData(midiOutput);
    else if (button == requestPresetButton.get())
        sendToModule(SysexCodec::requestPreset(presetIndex));
    else if (button == uploadPresetButton.get() && midiOutput.isOpen())
        presetTable->uploadPData(midiOutput, presetIndex);
}

void MainContentComponent::chooseFileThen(juce::File (PresetFileDialogs::*choose)(),
                                          void (TableDemoComponent::*use)(juce::File))
{
    // The dialog runs a modal loop of its own, in which the button can be clicked again.
    if (fileDialogOpen)
        return;

    const juce::Component::SafePointer<MainContentComponent> safeThis(this);
    fileDialogOpen = true;
    const auto file = ((*fileDialogs).*choose)();

    // The window may have been closed while the dialog was open.
    if (safeThis == nullptr)
        return;

    fileDialogOpen = false;
    // An empty File means that none was chosen, and the table is left as it is.
    if (file != juce::File())
        ((*presetTable).*use)(file);
}

PresetButton* MainContentComponent::presetButton(int number)
{
    // Relies on the buttons being the only children and added in order, so preset 1 is child 0. A
    // number out of range gives null, which the callers check.
    return dynamic_cast<PresetButton*>(presetButtons.getChildComponent(number - 1));
}

bool MainContentComponent::keyPressed(const juce::KeyPress& key)
{
    // The clipboard and the recovery are asked first; a key that one of them handles goes no
    // further.
    if (clipboard->keyPressed(key) || recovery->keyPressed(key))
        return true;

    for (const auto& [commandKeyPress, button] : commandKeys)
        if (key == commandKeyPress)
        {
            // The same path as a click with the mouse, so both follow the same conditions.
            buttonClicked(button);
            return true;
        }

    // Digits are tried after undo and redo: '3' minus '0' gives 3 and turns on button 3, whose
    // notification leads to presetChanged. Ctrl+3 fails the modifier test and is reported as not
    // handled.
    const auto undoKey = commandKey('z'), redoKey = commandKey('z', juce::ModifierKeys::shiftModifier);
    if (key == undoKey)
        undo();
    else if (key == redoKey || key == commandKey('y'))
        redo();
    else if (const int number = key.getKeyCode() - '0';
             number >= 1 && number <= 9 && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        // An open list takes its own keys; a preset key must not reach past it.
        if (juce::Component::getNumCurrentlyModalComponents() == 0)
            if (auto* button = presetButton(number))
                button->setToggleState(true, juce::sendNotificationSync);
    }
    else
        return false;

    // Also reached by a digit held back under a modal component, so that key counts as handled.
    return true;
}

void MainContentComponent::undo()
{
    showStepOf(presetTable->undo());
}

void MainContentComponent::redo()
{
    showStepOf(presetTable->redo());
}

void MainContentComponent::showStepOf(ChangedPresets changed)
{
    // The panel moves only when the step changed presets but not the one in view. With preset 2
    // shown and a step that changed 5 and 7, button 5 is turned on, and presetChanged loads it as
    // after a click.
    if (changed.any() && !changed.contains(selectedPreset))
        if (auto* button = presetButton(changed.first()))
            button->setToggleState(true, juce::sendNotificationSync);
}

void MainContentComponent::showChangedPresets()
{
    const auto& store = presetTable->getStore();

    // All nine are gone through each time, as one change of the store, such as a dump, can touch
    // several presets.
    for (int number = 1; number <= 9; ++number)
    {
        auto* button = presetButton(number);
        if (button == nullptr)
            continue;

        const bool changed = store.differsFromModule(number);
        if (auto* mark = button->getChildComponent(0))
            mark->setVisible(changed);
        // The mark is a mere colour to the eye, so the same fact goes into the description for
        // screen readers.
        button->setDescription("Preset " + juce::String(number) + (changed ? ", " + changedText : juce::String()));
    }
}

void MainContentComponent::presetChanged(int number)
{
    // A click on the button that is already on is reported too; the table is then not loaded
    // again.
    if (number == selectedPreset)
        return;

    selectedPreset = number;
    presetTable->setCurrentPreset(number);
    presetTable->loadData(number);
}
