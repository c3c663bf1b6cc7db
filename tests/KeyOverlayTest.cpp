// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandRegistry.h"
#include "KeyPresses.h"
#include "PanelRig.h"

#include <gtest/gtest.h>

using namespace pentrix::app;

// F1 shows every key the editor answers, over the panel; any key closes it and the focus goes back.

TEST(KeyOverlay, FOneShowsEveryKeyAndAnyKeyClosesItWithTheFocusBack)
{
    PanelRig rig;
    rig.bringToFront();
    rig.clickPreset(3);
    auto& before = rig.presetButton(3);
    before.grabKeyboardFocus();
    ASSERT_TRUE(before.hasKeyboardFocus(false));
    const auto notShown = rig.panel->createComponentSnapshot(rig.panel->getLocalBounds());

    press(rig, juce::KeyPress(juce::KeyPress::F1Key));
    auto& overlay = rig.panel->getKeyOverlay();
    ASSERT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.hasKeyboardFocus(false));
    const auto lines = overlay.getLines().joinIntoString("\n");
    for (const auto& command : CommandRegistry::all())
        EXPECT_TRUE(lines.contains(CommandRegistry::keyName(command.id) + ": " + command.description) ||
                    lines.contains(CommandRegistry::keyName(command.id) + ", ") ||
                    lines.contains(CommandRegistry::keyName(command.id) + " to "))
            << command.description;
    EXPECT_TRUE(lines.contains("Ctrl+K: compare the presets with the module's"));
    EXPECT_TRUE(lines.contains("1 to 9: choose a preset"));

    // Drawn over the panel: the preset row's area is dark now.
    const auto shown = rig.panel->createComponentSnapshot(rig.panel->getLocalBounds());
    const auto at = PanelLayout::presetButton(5).getCentre();
    EXPECT_NE(shown.getPixelAt(at.x, at.y), notShown.getPixelAt(at.x, at.y));
    EXPECT_LT(shown.getPixelAt(at.x, at.y).getBrightness(), 0.25f);

    // A key meant for the panel does nothing but close it.
    press(rig, juce::KeyPress('7'));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(rig.panel->getSelectedPreset(), 3);
    EXPECT_TRUE(before.hasKeyboardFocus(false)) << "the focus is back where it was";
}
