// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetRow.h"

#include "PanelLayout.h"

namespace pentrix::app
{
namespace
{
using protocol::SysexCodec::numPresets;

// Builds the row of numbered preset buttons as one radio group and lays a small dot over each
// button. Clicks go straight to the listener given at construction; the row handles none itself.
// showMarks asks the store about each preset, shows or hides its dot and puts the same news into
// the button's spoken description. Nothing here watches the store, so showMarks has to be called
// again after the store changes.
const juce::String changedText {"changed since the module last had it"};
const juce::String unconfirmedText {"sent to the module, not confirmed"};
} // namespace

ChangedMark::ChangedMark()
{
    // Clicks fall through the dot to the button under it.
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void ChangedMark::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(PanelLayout::changedMarkColour));
    g.fillEllipse(getLocalBounds().toFloat());
}

//==============================================================================
PresetButton::PresetButton(int valueToUse) : juce::TextButton(juce::String(valueToUse)), value(valueToUse)
{
    setButtonText(juce::String(value));
}

std::unique_ptr<juce::AccessibilityHandler> PresetButton::createAccessibilityHandler()
{
    // Both actions go through triggerClick, so a screen reader's press reaches the button's
    // listeners as a mouse click does.
    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler(PresetButton& buttonToRead)
            : juce::AccessibilityHandler(
                  buttonToRead, juce::AccessibilityRole::radioButton,
                  juce::AccessibilityActions()
                      .addAction(juce::AccessibilityActionType::press, [&buttonToRead] { buttonToRead.triggerClick(); })
                      .addAction(juce::AccessibilityActionType::toggle,
                                 [&buttonToRead] { buttonToRead.triggerClick(); })),
              button(buttonToRead)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable().withSelectable();
            return button.getToggleState() ? state.withChecked().withSelected() : state;
        }

        juce::String getHelp() const override { return button.getTooltip(); }

        PresetButton& button;
    };

    return std::make_unique<Handler>(*this);
}

//==============================================================================
PresetRow::PresetRow(juce::Button::Listener& listenerToUse) : listener(listenerToUse)
{
    setTitle("Presets");
    setBounds(PanelLayout::presetRow);

    for (int number = 1; number <= numPresets; ++number)
    {
        auto* button = buttons.add(new PresetButton(number));
        button->setComponentID(juce::String(number));
        button->addListener(&listener);
        addAndMakeVisible(button);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(radioGroup);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(PanelLayout::darkerRed));
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(PanelLayout::lighterRed));
        // presetButton gives the place in the panel; taking off the row's own position makes it
        // relative to the row, which is the button's parent.
        button->setBounds(PanelLayout::presetButton(number) - PanelLayout::presetRow.getPosition());
        button->setConnectedEdges((number != 1 ? juce::Button::ConnectedOnLeft : 0) |
                                  (number != numPresets ? juce::Button::ConnectedOnRight : 0));
        button->setTitle("Preset " + juce::String(number));
        button->setTooltip("Preset " + juce::String(number) + " (" + juce::String(number) + ")");
        auto* mark = marks.add(new ChangedMark());
        mark->setBounds(PanelLayout::changedMarkArea);
        // Added without being made visible: the dot stays hidden until showMarks finds a
        // difference. The marks array owns it, not the button.
        button->addChildComponent(mark);

        // Set without a notification, so the listener is not called while the row is still being
        // built.
        if (number == 1)
            button->setToggleState(true, juce::dontSendNotification);
    }
}

PresetRow::~PresetRow()
{
    for (auto* button : buttons)
        button->removeListener(&listener);
}

PresetButton* PresetRow::button(int number) const
{
    // isPositiveAndNotGreaterThan lets 0 through, so the second test keeps 0 from becoming index
    // -1. Button 1 sits at index 0.
    return juce::isPositiveAndNotGreaterThan(number, buttons.size()) && number > 0 ? buttons[number - 1] : nullptr;
}

void PresetRow::showMarks(const core::PresetStore& store)
{
    for (int number = 1; number <= buttons.size(); ++number)
    {
        const bool changed = store.differsFromModule(number);
        marks[number - 1]->setVisible(changed);
        // The reason is picked for each preset but spoken only when the preset differs: an
        // unchanged preset 3 reads just "Preset 3".
        const auto& why = store.isSentUnconfirmed(number) ? unconfirmedText : changedText;
        buttons[number - 1]->setDescription("Preset " + juce::String(number) + (changed ? ", " + why : juce::String()));
    }
}
} // namespace pentrix::app
