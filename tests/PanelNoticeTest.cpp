// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelNotice.h"

#include <gtest/gtest.h>

using pentrix::app::PanelNotice;

// The notice line's two layers: passing notices that go after a while or at the user's next
// action, and a standing one under them.

namespace
{
// A hidden notice reads as "(hidden)", so one comparison checks visibility and text together, and
// text left behind in a hidden line cannot pass for a shown one.
juce::String shown(const PanelNotice& notice)
{
    return notice.isVisible() ? notice.getText() : juce::String("(hidden)");
}

// Dispatches messages for the whole time instead of sleeping, since JUCE delivers timer callbacks
// through the message loop.
void letTimePass(int millis)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(millis);
}
} // namespace

TEST(PanelNotice, APassingNoticeGoesAfterItsTimeAndAnErrorAtTheUsersNextAction)
{
    PanelNotice notice;
    notice.show("Preset 3 sent to Pentrix Out.", 50);
    EXPECT_EQ(shown(notice), "Preset 3 sent to Pentrix Out.");
    notice.userActed();
    EXPECT_EQ(shown(notice), "Preset 3 sent to Pentrix Out.") << "only an error goes at the next action";
    // Four times the notice's 50 ms, which leaves room for a late callback.
    letTimePass(200);
    EXPECT_EQ(shown(notice), "(hidden)");

    notice.showUntilUserActs("Nothing sent: no MIDI output port is chosen.");
    letTimePass(200);
    EXPECT_EQ(shown(notice), "Nothing sent: no MIDI output port is chosen.") << "an error waits for the user";
    notice.userActed();
    EXPECT_EQ(shown(notice), "(hidden)");

    // A passing notice after an error replaces it, with its own time.
    notice.showUntilUserActs("Not saved: No space left on the disk.");
    // Time alone does not take an error away, as the wait above showed, so a hidden line after
    // this wait means the second call also ended the error's hold.
    notice.show("Loaded presets.xml.", 50);
    letTimePass(200);
    EXPECT_EQ(shown(notice), "(hidden)");
}

TEST(PanelNotice, AStandingNoticeShowsWheneverNoPassingOneDoes)
{
    PanelNotice notice;
    notice.setStanding("Your work cannot be kept.");
    EXPECT_EQ(shown(notice), "Your work cannot be kept.");

    notice.show("Preset 1 copied.", 50);
    EXPECT_EQ(shown(notice), "Preset 1 copied.");
    letTimePass(200);
    EXPECT_EQ(shown(notice), "Your work cannot be kept.");

    notice.showUntilUserActs("Nothing pasted: There is no text.");
    notice.userActed();
    EXPECT_EQ(shown(notice), "Your work cannot be kept.");

    notice.clearStanding();
    EXPECT_EQ(shown(notice), "(hidden)");
    notice.show("Preset 2 copied.", 50);
    // Set while the passing notice is up, the reverse of the order at the top of the test. No
    // messages run between the two calls.
    notice.setStanding("Your work cannot be kept.");
    EXPECT_EQ(shown(notice), "Preset 2 copied.") << "a standing notice waits for the passing one";
}
