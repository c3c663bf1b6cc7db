// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pentrix::app;

// Opens the application's main window and checks first its title, place and fixed size, then where
// the keyboard focus lands in it. Each test makes a window of its own and runs the message loop
// for 50 ms before looking, so that messages queued by then can be delivered. The focus test finds
// the preset buttons by walking the component tree.
TEST(ApplicationWindow, OpensAtItsPlaceWithTheTitleAndTheFixedPanelSize)
{
    EditorApplication::MainWindow window("Pentrix_MidiConfig");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    EXPECT_EQ(window.getName(), "Pentrix_MidiConfig");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    ASSERT_NE(window.getContentComponent(), nullptr);
    EXPECT_EQ(window.getContentComponent()->getWidth(), 600);
    EXPECT_EQ(window.getContentComponent()->getHeight(), 650);
    EXPECT_EQ(window.getPosition(), juce::Point<int>(20, 60));
    EXPECT_FALSE(window.isResizable());

    // Neither a resizable border nor a resize corner is offered to drag.
    for (auto* child : window.getChildren())
    {
        EXPECT_EQ(dynamic_cast<juce::ResizableBorderComponent*>(child), nullptr);
        EXPECT_EQ(dynamic_cast<juce::ResizableCornerComponent*>(child), nullptr);
    }
}

TEST(ApplicationWindow, TheFocusItIsGivenGoesStraightToTheChosenPresetsButton)
{
    const auto presetButton = [](juce::Component& window, const juce::String& title) -> juce::Component*
    {
        // A std::function, as the lambda has to call itself for the children of children.
        std::function<juce::Component*(juce::Component&)> find = [&](juce::Component& parent) -> juce::Component*
        {
            for (auto* child : parent.getChildren())
            {
                // Both type and title must fit, so a component of another type with the same title
                // is passed over.
                if (dynamic_cast<juce::Button*>(child) != nullptr && child->getTitle() == title)
                    return child;
                if (auto* found = find(*child))
                    return found;
            }
            return nullptr;
        };
        return find(window);
    };

    EditorApplication::MainWindow window("Pentrix_MidiConfig");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    auto* first = presetButton(window, "Preset 1");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->hasKeyboardFocus(false));
    // Given back by the window system after the focus went elsewhere, it lands on the chosen
    // preset's button again.
    auto* third = presetButton(window, "Preset 3");
    ASSERT_NE(third, nullptr);
    // triggerClick() only posts the click; the loop has to run before the preset is chosen.
    dynamic_cast<juce::Button*>(third)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    juce::Component::unfocusAllComponents();
    // With the focus nowhere, the last check cannot pass on a focus left over from the click.
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    window.grabKeyboardFocus();
    EXPECT_TRUE(third->hasKeyboardFocus(false));
}
