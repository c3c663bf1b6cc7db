// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelRig.h"

#include "PanelLayout.h"
#include "PresetFixtures.h"
#include "TableCells.h"
#include "VirtualMidiPorts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::sim;
using namespace pentrix::app;

// The open count rises before the hook runs, so the hook already sees this dialog counted.
// `answer` refers to the script's own field and is read only after the hook, so a hook that
// changes the file to pick changes what this dialog returns.
juce::File ScriptedFileDialogs::showDialog(int& opened, const juce::File& answer)
{
    ++opened;
    // Taken out first, so a dialog opened from inside it does not run it again.
    if (auto whileOpen = std::exchange(script->whileOpen, nullptr))
        whileOpen();
    return answer;
}

//==============================================================================
namespace
{
// Runs inside the rig's initialiser list, so the ports exist before the module is built on them.
// The order of the names must match InputId and OutputId, whose values are the item ids the tests
// choose by.
VirtualMidiBus& withPorts(VirtualMidiBus& bus)
{
    for (const auto& name : {PanelRig::moduleIn, PanelRig::otherIn, PanelRig::thirdIn})
        bus.addInput(name);
    for (const auto& name : {PanelRig::moduleOut, PanelRig::otherOut, PanelRig::brokenOut})
        bus.addOutput(name);
    // This port is listed like the others; only opening it fails.
    bus.setOutputFailsToOpen(PanelRig::brokenOut, true);
    return bus;
}
} // namespace

PanelRig::PanelRig(const juce::Array<Preset>& modulePresets)
    : module(withPorts(bus), moduleOut, moduleIn, SimulatedModule(modulePresets)),
      dialogs(std::make_shared<ScriptedFileDialogs::Script>()), messages(std::make_shared<RecordedMessages::Record>())
{
    // The panel owns these objects, but the script and the record are shared with the rig, so a
    // test can change answers and read warnings while the panel runs.
    panel = std::make_unique<MainPanel>(std::make_unique<VirtualMidiPorts>(bus),
                                        std::make_unique<ScriptedFileDialogs>(dialogs),
                                        std::make_unique<RecordedMessages>(messages));
    // Being on the desktop gives the panel its window peer, which key presses and bringToFront()
    // need.
    panel->addToDesktop(0);
    panel->setVisible(true);
}

PanelRig::~PanelRig()
{
    // Goes first, while the bus and the module it talks to still exist. The watchdog is the rig's
    // first member and so is destroyed last: a teardown that hangs is caught too.
    panel.reset();
}

void PanelRig::chooseInput(int itemId)
{
    // Synchronous, so the panel has reacted to the choice by the time this returns. Choosing the
    // item already selected notifies nobody.
    panel->getMidiInputList().setSelectedId(itemId, juce::sendNotificationSync);
}

void PanelRig::chooseOutput(int itemId)
{
    panel->getMidiOutputList().setSelectedId(itemId, juce::sendNotificationSync);
}

// Looks among the panel's direct children by component name, not by the text shown: "download
// preset" finds the button that reads "request preset".
juce::Button& PanelRig::commandButton(const juce::String& componentName)
{
    for (auto* child : panel->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == componentName)
            return *button;

    throw std::runtime_error(("no command button " + componentName).toStdString());
}

PresetButton& PanelRig::presetButton(int number)
{
    // Relies on the buttons being children in number order: button 1 is child 0. `number` must be
    // one that exists.
    return *dynamic_cast<PresetButton*>(panel->getPresetButtons().getChildComponent(number - 1));
}

namespace
{
// Messages are handled in the order they are posted: once this one runs, so has everything before it.
bool flushMessageQueue(std::chrono::steady_clock::time_point deadline)
{
    // Shared with the posted lambda, because after a timeout the lambda may still run when this
    // function has returned.
    auto handled = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });

    while (!*handled && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    return *handled;
}

void clickAndWait(juce::Button& button)
{
    // triggerClick() only posts the click, so the flush that follows is queued behind it and
    // cannot finish before it.
    button.triggerClick();
    EXPECT_TRUE(flushMessageQueue(std::chrono::steady_clock::now() + std::chrono::seconds(5)))
        << "the click on " << button.getName() << " was not handled";
}
} // namespace

bool PanelRig::handlePendingMessages(Millis timeout)
{
    return flushMessageQueue(std::chrono::steady_clock::now() + timeout);
}

void PanelRig::click(const juce::String& componentName)
{
    clickAndWait(commandButton(componentName));
}

void PanelRig::clickPreset(int number)
{
    clickAndWait(presetButton(number));
}

void PanelRig::editCell(int columnId, int row, int value)
{
    auto* editor = cellEditor(panel->getPresetTable(), columnId, row);
    ASSERT_NE(editor, nullptr) << "no editor in column " << columnId << ", row " << row;
    editor->getComboBox().setSelectedId(value, juce::sendNotificationSync);
}

void PanelRig::bringToFront()
{
    auto* peer = panel->getPeer();
    panel->getTopLevelComponent()->toFront(true);
    // Without a window, or if focus does not come within a second, this gives up without failing
    // the test.
    if (peer == nullptr || !runLoopUntil([peer] { return peer->isFocused(); }, Millis(1000)))
        return;
    // Once the server says the window has the focus, its FocusIn event has been read, but the
    // framework handles what was read only when the connection has more to read: a paint through
    // shared memory is answered with an event.
    panel->repaint();
    peer->performAnyPendingRepaintsNow();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

bool PanelRig::settle(Millis timeout)
{
    // One deadline covers all rounds, so `timeout` bounds the whole call.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto totalSent = [this]
    {
        std::size_t count = 0;
        for (const auto& output : bus.getOutputs())
            count += bus.getSent(output.identifier).size();
        return count;
    };

    for (;;)
    {
        // If one message was sent before the round and the panel sends a second while handling the
        // answer, the counts are 1 and 2, and another round runs. Only a round that adds nothing
        // can end the loop.
        const auto before = totalSent();
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        // Twice: what the first round handles (a dump) may post more (the table's refresh).
        if (!bus.waitUntilDelivered(std::max(left, Millis(0))) || !flushMessageQueue(deadline) ||
            !flushMessageQueue(deadline))
            return false;
        // The count covers only what went to outputs; the zero wait also notices something still
        // on its way to the panel.
        if (totalSent() == before && bus.waitUntilDelivered(Millis(0)))
            return true;
    }
}

juce::StringArray PanelRig::namesSentTo(const juce::String& output) const
{
    juce::StringArray names;
    for (const auto& message : sentTo(output))
        names.add(SysexCodec::nameOf(message.data(), message.size()));
    return names;
}

bool PanelRig::badgeShows(juce::uint32 colour) const
{
    const auto image = panel->createComponentSnapshot(PanelLayout::badge);
    for (const auto at : {PanelLayout::badgeLeft, PanelLayout::badgeRight})
    {
        // The snapshot starts at the badge's corner, so panel points are shifted: (369, 100) less
        // (364, 88) is (5, 12).
        const auto inBadge = at - PanelLayout::badge.getPosition();
        if (!PanelLayout::nearColour(image.getPixelAt(inBadge.x, inBadge.y), juce::Colour(colour)))
            return false;
    }
    return true;
}

Preset PanelRig::presetShown() const
{
    auto& store = panel->getPresetTable();
    Preset shown;
    shown.buttons.resize(store.getNumRows());

    const auto cellValue = [&store](int columnId, int row)
    {
        auto* editor = cellEditor(store, columnId, row);
        // A cell without an editor reads as -1, which matches no real channel or CC.
        return editor != nullptr ? editor->getComboBox().getText().getIntValue() : -1;
    };

    // Placed by button number, so a sorted table reads the same.
    for (int row = 0; row < store.getNumRows(); ++row)
    {
        const int button = store.getButtonNumberForRow(row);
        // With a table sorted so that button 10 is in row 0, that row lands at index 9.
        if (juce::isPositiveAndNotGreaterThan(button, shown.buttons.size()))
            shown.buttons.getReference(button - 1) = {button, cellValue(2, row), cellValue(3, row)};
    }
    return shown;
}

juce::Array<Preset> randomPresets(int seed)
{
    juce::Random random(seed);
    return fixtures::randomPresets(random, 1, 16);
}

::testing::AssertionResult samePreset(const Preset& actual, const Preset& expected)
{
    // Checked first, so the loop can index both arrays. Only Ch and CC are compared, by position;
    // button numbers are not.
    if (actual.buttons.size() != expected.buttons.size())
        return ::testing::AssertionFailure()
               << actual.buttons.size() << " buttons where " << expected.buttons.size() << " are expected";

    for (int k = 0; k < expected.buttons.size(); ++k)
    {
        const auto& a = actual.buttons.getReference(k);
        const auto& e = expected.buttons.getReference(k);
        if (a.ch != e.ch || a.cc != e.cc)
            return ::testing::AssertionFailure() << "button " << k + 1 << " has Ch " << a.ch << " CC " << a.cc
                                                 << " where Ch " << e.ch << " CC " << e.cc << " is expected";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult samePresets(const juce::Array<Preset>& actual, const juce::Array<Preset>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " presets where " << expected.size() << " are expected";

    for (int p = 0; p < expected.size(); ++p)
        if (auto result = samePreset(actual.getReference(p), expected.getReference(p)); !result)
            return result << " in preset " << p + 1;
    return ::testing::AssertionSuccess();
}

//==============================================================================
Watchdog::Watchdog(const char* what, std::chrono::seconds limit)
    : thread(
          [this, what, limit]
          {
              // `thread` is the last member, so the mutex, the condition and the flag exist before
              // this runs. The wait tests `done` first, so disarming before the thread gets here
              // is not missed.
              std::unique_lock<std::mutex> lock(mutex);
              if (!disarmed.wait_for(lock, limit, [this] { return done; }))
              {
                  std::fprintf(stderr, "Watchdog: %s still running after %d s, taken as a deadlock\n", what,
                               (int)limit.count());
                  std::abort();
              }
          })
{
}

Watchdog::~Watchdog()
{
    {
        // The lock must be released before the join: the thread needs the mutex to wake from its
        // wait, and would otherwise never end.
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    disarmed.notify_all();
    thread.join();
}
