// SPDX-License-Identifier: GPL-3.0-or-later
// The panel by keyboard: where Tab goes, the ring that shows it, the port lists' keys, what a
// screen reader is told, and the panel standing where the layout says.
#include "KeyPresses.h"
#include "MessageLoop.h"
#include "PanelRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pentrix::app;

namespace
{
const juce::KeyPress tab {juce::KeyPress::tabKey};
const juce::KeyPress shiftTab {juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0};
const juce::KeyPress escape {juce::KeyPress::escapeKey};
const juce::KeyPress returnKey {juce::KeyPress::returnKey};
const juce::KeyPress down {juce::KeyPress::downKey};

/** A control of the panel, named for the messages. */
struct Control
{
    std::string name;
    juce::Component* component;
};

/** The controls Tab visits, in the order a reader of the panel meets them. */
std::vector<Control> controlsInReadingOrder(PanelRig& rig)
{
    auto& panel = *rig.panel;
    std::vector<Control> controls {{"input list", &panel.getMidiInputList()},
                                   {"output list", &panel.getMidiOutputList()}};
    for (int n = 1; n <= 9; ++n)
        controls.push_back({"preset " + std::to_string(n), &rig.presetButton(n)});
    controls.push_back({"table", &panel.getPresetTable()});
    for (const auto* button : {&PanelLayout::save, &PanelLayout::requestPreset, &PanelLayout::requestAllPresets,
                               &PanelLayout::load, &PanelLayout::uploadPreset, &PanelLayout::uploadAllPresets})
        controls.push_back({button->name, &rig.commandButton(button->name)});
    return controls;
}

/** The control that has the focus or holds what has it; the focused component's name otherwise. */
std::string focusedControl(PanelRig& rig)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return "<nothing>";
    for (const auto& control : controlsInReadingOrder(rig))
        if (control.component == focused || control.component->isParentOf(focused))
            return control.name;
    return focused == rig.panel.get() ? "<the panel>" : "<" + focused->getName().toStdString() + ">";
}

/** Gives the focus as the window does when it is activated: to the panel, which passes it on. */
::testing::AssertionResult focusPanel(PanelRig& rig)
{
    rig.panel->grabKeyboardFocus();
    if (!rig.panel->hasKeyboardFocus(true))
        return ::testing::AssertionFailure() << "the panel's window took no focus";
    return ::testing::AssertionSuccess();
}

void grabFocus(juce::Component& component)
{
    component.grabKeyboardFocus();
    ASSERT_TRUE(component.hasKeyboardFocus(true)) << component.getName();
}

/** A left click as the window system delivers it, at a point of the panel. */
void clickAt(PanelRig& rig, juce::Point<int> at)
{
    auto* peer = rig.panel->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto position = at.toFloat();
    const auto time = juce::Time::currentTimeMillis();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent(source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, time);
    peer->handleMouseEvent(source, position, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, 0.0f, time + 1);
    peer->handleMouseEvent(source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                           time + 2);
    EXPECT_TRUE(rig.settle());
}

/** The share of the band, `thickness` pixels wide just inside `area`, in the focus ring's colour. */
double ringShare(const juce::Image& image, juce::Rectangle<int> area, int thickness = PanelLayout::focusRingThickness)
{
    int inColour = 0, total = 0;
    const auto inner = area.reduced(thickness);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!inner.contains(x, y))
            {
                ++total;
                inColour += PanelLayout::nearColour(image.getPixelAt(x, y), juce::Colour(PanelLayout::focusRing));
            }
    return total > 0 ? (double)inColour / total : 0.0;
}

/** Pixels in the focus ring's colour anywhere in `area` and the two pixels round it. */
int ringPixelsAround(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    const auto around = area.expanded(2).getIntersection(image.getBounds());
    for (int y = around.getY(); y < around.getBottom(); ++y)
        for (int x = around.getX(); x < around.getRight(); ++x)
            count += PanelLayout::nearColour(image.getPixelAt(x, y), juce::Colour(PanelLayout::focusRing));
    return count;
}

juce::Rectangle<int> boundsInPanel(PanelRig& rig, juce::Component& component)
{
    return rig.panel->getLocalArea(&component, component.getLocalBounds());
}

std::size_t messagesSent(PanelRig& rig)
{
    std::size_t count = 0;
    for (const auto& output : rig.bus.getOutputs())
        count += rig.sentTo(output.identifier).size();
    return count;
}

void connect(PanelRig& rig)
{
    rig.chooseInput(PanelRig::moduleInId);
    rig.chooseOutput(PanelRig::moduleOutId);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.badgeShows(PanelLayout::activeGreen));
}
} // namespace

TEST(PanelKeyboard, FocusStartsOnTheChosenPresetsButtonAndStaysWhereTheUserPutIt)
{
    PanelRig rig;
    ASSERT_TRUE(focusPanel(rig));
    EXPECT_EQ(focusedControl(rig), "preset 1");

    rig.clickPreset(6);
    rig.panel->giveAwayKeyboardFocus();
    ASSERT_TRUE(focusPanel(rig));
    EXPECT_EQ(focusedControl(rig), "preset 6");

    // Given the focus again while a control has it, as by the window system's focus-in, the panel
    // leaves it where the user put it.
    grabFocus(rig.panel->getMidiOutputList());
    ASSERT_TRUE(focusPanel(rig));
    EXPECT_EQ(focusedControl(rig), "output list");
}

TEST(PanelKeyboard, TabAndShiftTabGoRoundTheControlsInReadingOrder)
{
    PanelRig rig;
    const auto controls = controlsInReadingOrder(rig);
    const std::vector<std::string> expected {
        "input list", "output list",   "preset 1", "preset 2",        "preset 3",
        "preset 4",   "preset 5",      "preset 6", "preset 7",        "preset 8",
        "preset 9",   "table",         "save",     "download preset", "download all presets",
        "load",       "upload preset", "upload"};
    ASSERT_EQ(controls.size(), expected.size());

    // The table is one stop however it takes the focus: itself as built, through its list, or as
    // a container with an order of its own.
    struct TableSetting
    {
        const char* what;
        std::function<void(PresetTable&)> apply;
    };
    const TableSetting tableSettings[] = {
        {"as built", [](PresetTable&) {}},
        {"the table hands the focus to its list",
         [](PresetTable& table)
         {
             table.setWantsKeyboardFocus(false);
             table.getTable().setWantsKeyboardFocus(true);
         }},
        {"the table orders its own parts",
         [](PresetTable& table)
         {
             table.setWantsKeyboardFocus(false);
             table.getTable().setWantsKeyboardFocus(true);
             table.setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
         }},
    };

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        int step; // through `expected`
    };
    for (const auto& setting : tableSettings)
        for (const auto& c : {Case {"Tab", tab, 1}, Case {"Shift+Tab", shiftTab, -1}})
        {
            SCOPED_TRACE(std::string(setting.what) + ", " + c.what);
            setting.apply(rig.panel->getPresetTable());
            grabFocus(*controls.front().component);
            std::vector<std::string> visited, wanted;
            const auto count = (int)expected.size();
            // Once round the panel and on to where it started.
            for (int i = 1; i <= count; ++i)
            {
                press(rig, c.key);
                visited.push_back(focusedControl(rig));
                wanted.push_back(expected[(size_t)(((c.step * i) % count + count) % count)]);
            }
            EXPECT_EQ(visited, wanted);
        }
}

TEST(PanelKeyboard, AClickMovesTheFocusToWhatWasClicked)
{
    PanelRig rig;
    ASSERT_TRUE(focusPanel(rig));

    struct Case
    {
        const char* control;
        juce::Point<int> at;
    };
    const Case cases[] = {
        {"preset 4", PanelLayout::presetButton(4).getCentre()},
        // The row's name, which opens no list.
        {"table", PanelLayout::cell(1, 2).getCentre()},
        {"download preset", PanelLayout::requestPreset.bounds.getCentre()},
        {"preset 2", PanelLayout::presetButton(2).getCentre()},
        {"load", PanelLayout::load.bounds.getCentre()},
        {"table", PanelLayout::cell(1, 5).getCentre()},
        // The backdrop left of the table: back to the chosen preset's button.
        {"preset 2", {30, 300}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control);
        clickAt(rig, c.at);
        EXPECT_EQ(focusedControl(rig), c.control);
    }
    EXPECT_EQ(rig.panel->getSelectedPreset(), 2);

    // From there every key of the panel works.
    press(rig, juce::KeyPress('7', juce::ModifierKeys(), '7'));
    EXPECT_EQ(rig.panel->getSelectedPreset(), 7);
}

TEST(PanelKeyboard, TheFocusRingShowsAroundTheFocusedControlAndNoOther)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    // Every kind of control, on each of its colours: the chosen preset's and the upper command
    // row's lighter red, the others' darker one, the table's rows.
    const std::vector<Control> cases {
        {"input list", &panel.getMidiInputList()},
        {"preset 1 (chosen)", &rig.presetButton(1)},
        {"preset 5", &rig.presetButton(5)},
        {"table", &panel.getPresetTable()},
        {"save", &rig.commandButton(PanelLayout::save.name)},
        {"upload", &rig.commandButton(PanelLayout::uploadAllPresets.name)},
    };

    const auto unfocused = panel.createComponentSnapshot(panel.getLocalBounds());
    for (const auto& c : cases)
        EXPECT_EQ(ringPixelsAround(unfocused, boundsInPanel(rig, *c.component)), 0) << c.name << " before the focus";

    for (const auto& focused : cases)
    {
        SCOPED_TRACE("focus on " + focused.name);
        grabFocus(*focused.component);
        ASSERT_TRUE(rig.settle());
        const auto image = panel.createComponentSnapshot(panel.getLocalBounds());
        // All round it but at the rounded corners.
        EXPECT_GT(ringShare(image, boundsInPanel(rig, *focused.component)), 0.8);
        for (const auto& other : cases)
            if (other.component != focused.component)
            {
                EXPECT_EQ(ringPixelsAround(image, boundsInPanel(rig, *other.component)), 0) << other.name;
            }
    }
}

TEST(PanelKeyboard, AnArrowOnAClosedPortListSwitchesNoPort)
{
    PanelRig rig;
    connect(rig);

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool opensTheList;
    };
    const Case cases[] = {
        {"Left", juce::KeyPress(juce::KeyPress::leftKey), false},
        {"Right", juce::KeyPress(juce::KeyPress::rightKey), false},
        {"Down", down, true},
        {"Up", juce::KeyPress(juce::KeyPress::upKey), true},
        {"Alt+Down", juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0), true},
        {"Return", returnKey, true},
        {"Space", juce::KeyPress(juce::KeyPress::spaceKey), true},
        {"F4", juce::KeyPress(juce::KeyPress::F4Key), true},
    };

    for (auto* list : {&rig.panel->getMidiInputList(), &rig.panel->getMidiOutputList()})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(list->getTitle() + ", " + c.what);
            grabFocus(*list);
            const auto chosen = list->getSelectedId();
            const auto sent = messagesSent(rig);

            press(rig, c.key);
            EXPECT_EQ(runLoopUntil([&] { return list->isPopupActive(); },
                                   std::chrono::milliseconds(c.opensTheList ? 5000 : 200)),
                      c.opensTheList);
            // Closed again without a choice.
            if (list->isPopupActive())
                press(rig, escape);
            ASSERT_TRUE(runLoopUntil([&] { return !list->isPopupActive(); }));
            ASSERT_TRUE(rig.settle());

            EXPECT_EQ(list->getSelectedId(), chosen);
            EXPECT_EQ(messagesSent(rig), sent) << "a port was opened afresh and probed";
            EXPECT_EQ(rig.bus.getOpenCount(PanelRig::moduleOut), 1);
            EXPECT_TRUE(rig.badgeShows(PanelLayout::activeGreen));
        }
}

TEST(PanelKeyboard, InAnOpenPortListTheArrowsMoveAndReturnChoosesAndProbes)
{
    PanelRig rig;
    connect(rig);
    auto& outputs = rig.panel->getMidiOutputList();
    // The window in front, as the one a user types into is: a list opens only in the foreground
    // application.
    rig.bringToFront();
    grabFocus(outputs);
    const auto sentToModule = rig.sentTo(PanelRig::moduleOut).size();

    press(rig, returnKey);
    ASSERT_TRUE(runLoopUntil([&] { return outputs.isPopupActive(); }));
    // From the port chosen to the next; nothing is chosen while the list is open.
    press(rig, down);
    EXPECT_EQ(outputs.getSelectedId(), PanelRig::moduleOutId);
    EXPECT_TRUE(rig.sentTo(PanelRig::otherOut).empty());

    press(rig, returnKey);
    ASSERT_TRUE(runLoopUntil([&] { return !outputs.isPopupActive(); }));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(outputs.getSelectedId(), PanelRig::otherOutId);
    EXPECT_EQ(rig.namesSentTo(PanelRig::otherOut), juce::StringArray {"Probe"});
    EXPECT_EQ(rig.sentTo(PanelRig::moduleOut).size(), sentToModule);
}

TEST(PanelKeyboard, ScreenReadersHearEachControlsTitleValueAndState)
{
    PanelRig rig;
    connect(rig);
    rig.clickPreset(3);

    struct Case
    {
        juce::Component* component;
        juce::String title;
        juce::AccessibilityRole role;
        juce::String value; // empty: the control has no value
        bool selected;
    };
    using Role = juce::AccessibilityRole;
    std::vector<Case> cases {
        {&rig.panel->getMidiInputList(), "MIDI input port", Role::comboBox, PanelRig::moduleIn, false},
        {&rig.panel->getMidiOutputList(), "MIDI output port", Role::comboBox, PanelRig::moduleOut, false},
        {&rig.presetButton(1), "Preset 1", Role::radioButton, {}, false},
        {&rig.presetButton(3), "Preset 3", Role::radioButton, {}, true},
        {&rig.presetButton(9), "Preset 9", Role::radioButton, {}, false},
        {&rig.panel->getConnectionBadge(), "Connection: active", Role::staticText, {}, false},
    };
    for (const auto* button :
         {&PanelLayout::save, &PanelLayout::load, &PanelLayout::requestPreset, &PanelLayout::uploadPreset,
          &PanelLayout::requestAllPresets, &PanelLayout::uploadAllPresets})
        cases.push_back({&rig.commandButton(button->name), button->text, Role::button, {}, false});

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        auto* handler = c.component->getAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTitle(), c.title);
        EXPECT_EQ(handler->getRole(), c.role);
        auto* value = handler->getValueInterface();
        EXPECT_EQ(value != nullptr ? value->getCurrentValueAsString() : juce::String(), c.value);
        EXPECT_EQ(handler->getCurrentState().isSelected(), c.selected);
        EXPECT_EQ(handler->getCurrentState().isChecked(), c.selected);
    }

    // Pressed as a screen reader presses it, a preset button chooses its preset.
    rig.presetButton(7).getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.panel->getSelectedPreset(), 7);
    EXPECT_TRUE(rig.presetButton(7).getAccessibilityHandler()->getCurrentState().isSelected());
    EXPECT_FALSE(rig.presetButton(3).getAccessibilityHandler()->getCurrentState().isSelected());
}

TEST(PanelKeyboard, ThePanelStandsWhereTheLayoutSays)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    EXPECT_EQ(panel.getLocalBounds(), PanelLayout::panel);

    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placed {
        {&panel.getMidiInputList(), PanelLayout::inputList}, {&panel.getMidiOutputList(), PanelLayout::outputList},
        {&panel.getPresetButtons(), PanelLayout::presetRow}, {&panel.getPresetTable(), PanelLayout::table},
        {&panel.getNotice(), PanelLayout::notice},           {&panel.getConnectionBadge(), PanelLayout::badge},
    };
    for (const auto& [component, bounds] : placed)
        EXPECT_EQ(boundsInPanel(rig, *component), bounds) << component->getTitle();

    for (int n = 1; n <= 9; ++n)
    {
        auto& button = rig.presetButton(n);
        EXPECT_EQ(boundsInPanel(rig, button), PanelLayout::presetButton(n)) << n;
        ASSERT_EQ(button.getNumChildComponents(), 1);
        EXPECT_EQ(button.getChildComponent(0)->getBounds(), PanelLayout::changedMarkArea) << n;
    }

    for (const auto* layout :
         {&PanelLayout::save, &PanelLayout::load, &PanelLayout::requestPreset, &PanelLayout::uploadPreset,
          &PanelLayout::requestAllPresets, &PanelLayout::uploadAllPresets})
    {
        auto& button = rig.commandButton(layout->name);
        EXPECT_EQ(boundsInPanel(rig, button), layout->bounds) << layout->name;
        EXPECT_EQ(button.getButtonText(), layout->text);
        EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId).getARGB(), layout->colour) << layout->name;
    }
    for (auto* list : {&panel.getMidiInputList(), &panel.getMidiOutputList()})
    {
        EXPECT_EQ(list->findColour(juce::ComboBox::backgroundColourId).getARGB(), PanelLayout::darkerRed);
        EXPECT_EQ(list->findColour(juce::ComboBox::outlineColourId).getARGB(), PanelLayout::listOutline);
    }

    // What the panel draws where it draws it: the fill, and the badge's bar.
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds());
    EXPECT_TRUE(PanelLayout::nearColour(image.getPixelAt(2, 2), juce::Colour(PanelLayout::fill)));
    EXPECT_TRUE(rig.badgeShows(PanelLayout::inactiveRed));
}
