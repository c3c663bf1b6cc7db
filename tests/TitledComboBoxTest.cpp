// SPDX-License-Identifier: GPL-3.0-or-later
#include "TitledComboBox.h"

#include <gtest/gtest.h>

using namespace pentrix::app;

namespace
{
struct LargeTextLook : public juce::LookAndFeel_V4
{
    juce::Font getComboBoxFont(juce::ComboBox&) override { return juce::Font(30.0f); }
};

juce::Label* textLabelOf(juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}
} // namespace

// The box keeps its text label while its look stays the same (a new label on a window on screen
// costs a round trip to the window system), and takes a new one as soon as the look changes.
TEST(TitledComboBox, ItsTextFollowsTheLookItIsGivenAndIsNotMadeAgainWhenTheLookStays)
{
    LargeTextLook largeText;
    juce::Component plainParent, otherPlainParent, largeParent;
    largeParent.setLookAndFeel(&largeText);

    TitledComboBox box;
    box.setBounds(0, 0, 120, 24);
    box.addItem("12", 12);
    box.setSelectedId(12, juce::dontSendNotification);
    const auto defaultHeight = textLabelOf(box)->getFont().getHeight();
    ASSERT_NE(defaultHeight, 30.0f);

    auto* label = textLabelOf(box);
    plainParent.addAndMakeVisible(box);
    otherPlainParent.addAndMakeVisible(box);
    EXPECT_EQ(textLabelOf(box), label) << "the same look: the same label";

    largeParent.addAndMakeVisible(box);
    ASSERT_NE(textLabelOf(box), nullptr);
    EXPECT_EQ(textLabelOf(box)->getFont().getHeight(), 30.0f);
    EXPECT_EQ(textLabelOf(box)->getText(), "12");

    plainParent.addAndMakeVisible(box);
    EXPECT_EQ(textLabelOf(box)->getFont().getHeight(), defaultHeight);
    EXPECT_EQ(textLabelOf(box)->getText(), "12");

    // A look set on the parent in place reaches the box as well.
    plainParent.setLookAndFeel(&largeText);
    EXPECT_EQ(textLabelOf(box)->getFont().getHeight(), 30.0f);

    plainParent.removeChildComponent(&box);
    plainParent.setLookAndFeel(nullptr);
    largeParent.setLookAndFeel(nullptr);
}
