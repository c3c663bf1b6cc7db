// SPDX-License-Identifier: GPL-3.0-or-later
#include "TitledComboBox.h"

namespace pentrix::app
{
namespace
{
// Makes a combo box speak to a screen reader by its title and change its choice through its
// pop-up. keyPressed turns the opening keys into Return, for which JUCE's box later calls
// showPopup. That puts a PickedItem on the menu's items before the menu opens, and the callback
// runs before the box takes over the picked id. The accessibility handler reads title, text,
// tooltip and pop-up state from the box when asked, so it keeps no copy that could go stale.
class ComboBoxTextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ComboBoxTextValue(juce::ComboBox& box) : comboBox(box) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return comboBox.getText(); }
    void setValueAsString(const juce::String&) override {}

private:
    juce::ComboBox& comboBox;
};

class TitledComboBoxHandler : public juce::AccessibilityHandler
{
public:
    // Both actions hold the box by reference. This works because the box, as a component, owns its
    // handler and outlives it.
    explicit TitledComboBoxHandler(juce::ComboBox& box)
        : juce::AccessibilityHandler(
              box, juce::AccessibilityRole::comboBox,
              juce::AccessibilityActions()
                  .addAction(juce::AccessibilityActionType::press, [&box] { box.showPopup(); })
                  .addAction(juce::AccessibilityActionType::showMenu, [&box] { box.showPopup(); }),
              {std::make_unique<ComboBoxTextValue>(box)}),
          comboBox(box)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return comboBox.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    // A box without a title falls back to the item it shows, so it is not announced as nothing.
    juce::String getTitle() const override
    {
        const auto title = comboBox.getTitle();
        return title.isNotEmpty() ? title : comboBox.getText();
    }

    juce::String getHelp() const override { return comboBox.getTooltip(); }

private:
    juce::ComboBox& comboBox;
};

class PickedItem : public juce::PopupMenu::CustomCallback
{
public:
    PickedItem(TitledComboBox& box, int id) : comboBox(&box), itemId(id) {}

    bool menuItemTriggered() override
    {
        // The menu closes asynchronously, so the box may be gone by now; false tells JUCE to
        // report no choice.
        if (comboBox == nullptr)
            return false;
        if (comboBox->onItemPicked)
            comboBox->onItemPicked();
        // The box notifies only of a change: from no item to the one picked is one.
        if (comboBox->getSelectedId() == itemId)
            comboBox->setSelectedId(0, juce::dontSendNotification);
        // True lets the menu pass the id on. With item 3 shown and 3 picked, the box goes silently
        // to 0, then to 3, and listeners hear a change.
        return true;
    }

private:
    juce::Component::SafePointer<TitledComboBox> comboBox;
    int itemId;
};
} // namespace

TitledComboBox::TitledComboBox(const juce::String& name) : juce::ComboBox(name), labelsLookAndFeel(&getLookAndFeel()) {}

void TitledComboBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    labelsLookAndFeel = &getLookAndFeel();
}

// JUCE's version calls lookAndFeelChanged, which also updates the remembered look and feel.
void TitledComboBox::parentHierarchyChanged()
{
    if (labelsLookAndFeel.get() != &getLookAndFeel())
        juce::ComboBox::parentHierarchyChanged();
}

void TitledComboBox::showPopup()
{
    // The iterator enters submenus too; separators and headings have id 0 and get no callback.
    for (juce::PopupMenu::MenuItemIterator items(*getRootMenu(), true); items.next();)
        if (auto& item = items.getItem(); item.itemID != 0)
            item.customCallback = new PickedItem(*this, item.itemID);
    juce::ComboBox::showPopup();
}

bool TitledComboBox::keyPressed(const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // A mouse button held during the key press must not make the modifiers differ.
    const auto modifiers = key.getModifiers().withoutMouseButtons();
    const bool plainOrAlt =
        modifiers == juce::ModifierKeys() || modifiers == juce::ModifierKeys(juce::ModifierKeys::altModifier);
    const bool arrow = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey ||
                       code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;

    if (plainOrAlt &&
        (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey || code == juce::KeyPress::F4Key ||
         code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
        // The box's own way in, which waits for the key's event to end before it opens the pop-up.
        return juce::ComboBox::keyPressed(juce::KeyPress(juce::KeyPress::returnKey));

    // The open pop-up hands Left and Right to the box, which would step its choice: taken, unused.
    return arrow;
}

std::unique_ptr<juce::AccessibilityHandler> TitledComboBox::createAccessibilityHandler()
{
    return std::make_unique<TitledComboBoxHandler>(*this);
}
} // namespace pentrix::app
