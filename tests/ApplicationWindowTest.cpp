// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <gtest/gtest.h>

using namespace pentrix::app;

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
