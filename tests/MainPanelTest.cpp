// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainPanel.h"
#include "MessageLoop.h"
#include "PanelLayout.h"
#include "TableCells.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

// The tests name the panel's places and colours as the scripts do.
namespace PanelLayout = pentrix::app::PanelLayout;

using namespace pentrix::protocol;
using namespace pentrix::midi;

namespace
{
// Ports and what the panel asks of them; nothing is delivered. A port's identifier is its name
// after "fake:".
class FakePorts : public MidiPorts
{
public:
    // Enabled inputs are given by name but kept by identifier, because isInputEnabled() is asked
    // with identifiers: "In B" is stored as "fake:In B".
    FakePorts(juce::StringArray inputNames, juce::StringArray outputNames, juce::StringArray enabledNames = {})
        : inputs(listed(inputNames)), outputs(listed(outputNames))
    {
        for (const auto& name : enabledNames)
            enabled.add(identifierOf(name));
    }

    // Static, so a test can work out the identifier it expects after the panel, and the ports it
    // owned, are gone.
    static juce::String identifierOf(const juce::String& name) { return "fake:" + name; }

    // The listener is not kept, so this fake never announces a change; the lists stay as they were
    // constructed.
    bool listenForPortChanges(AnnouncementListener) override { return false; }
    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        // Inputs and outputs share one counter, so a count of zero proves that neither list was
        // asked for.
        ++listings;
        return inputs;
    }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        ++listings;
        return outputs;
    }
    bool isInputEnabled(const juce::String& identifier) override { return enabled.contains(identifier); }
    void setInputEnabled(const juce::String& identifier, bool on) override
    {
        // An identifier is held at most once, however often it is switched on, so a single
        // switch-off is enough to clear it.
        if (on)
            enabled.addIfNotAlreadyThere(identifier);
        else
            enabled.removeString(identifier);
    }
    void addInputCallback(const juce::String&, juce::MidiInputCallback*) override {}
    void removeInputCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        // Entries are appended in call order, so the last one is the last removal made. Without a
        // vector set by the test nothing is recorded.
        if (removals != nullptr)
            removals->push_back({identifier, callback});
    }
    // Every open yields null, so the panel runs without an output port whatever is chosen.
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String&) override { return nullptr; }

    // Not owned. The vector has to outlive the panel, since tearing the panel down can still write
    // to it.
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>>* removals = nullptr;
    int listings = 0;

private:
    static juce::Array<juce::MidiDeviceInfo> listed(const juce::StringArray& names)
    {
        juce::Array<juce::MidiDeviceInfo> ports;
        for (const auto& name : names)
            ports.add({name, identifierOf(name)});
        return ports;
    }

    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    juce::StringArray enabled;
};

::testing::AssertionResult hasColour(const juce::Image& image, juce::Point<int> at, juce::uint32 expected)
{
    // The comparison goes through nearColour() rather than equality, and a failure names the point
    // with both colours, so a moved element can be told from a changed shade.
    const auto actual = image.getPixelAt(at.x, at.y);
    const auto wanted = juce::Colour(expected);
    if (PanelLayout::nearColour(actual, wanted))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "at (" << at.x << ", " << at.y << ") " << actual.toString() << " is not "
                                         << wanted.toString();
}

// The fixture bears the name of the class under test, so the plain name means the fixture here and
// the panel itself has to be written as pentrix::app::MainPanel.
class MainPanel : public ::testing::Test
{
protected:
    void open(std::unique_ptr<FakePorts> ports = std::make_unique<FakePorts>(juce::StringArray {"In A", "In B"},
                                                                             juce::StringArray {"Out A"}))
    {
        // May be called again within a test: the new panel is constructed first, and only then
        // does the assignment destroy the one before it.
        panel = std::make_unique<pentrix::app::MainPanel>(std::move(ports));
        // JUCE hands out accessibility handlers only to components inside a native window, so
        // titleOf() depends on the panel being on the desktop.
        panel->addToDesktop(0);
        panel->setVisible(true);
    }

    pentrix::app::PresetButton& presetButton(int number)
    {
        // Presets count from 1 and children from 0, so preset 5 is child 4. The result is
        // dereferenced at once, so the number must belong to an existing button.
        return *dynamic_cast<pentrix::app::PresetButton*>(panel->getPresetButtons().getChildComponent(number - 1));
    }

    juce::Component& commandButton(const juce::String& name)
    {
        // Only direct children are searched, and the first match wins. A miss records a failure
        // and returns the panel itself, because a reference has to be returned; a caller that
        // casts to a button then gets null.
        for (auto* child : panel->getChildren())
            if (child->getName() == name)
                return *child;
        ADD_FAILURE() << "no button " << name;
        return *panel;
    }

    // Column 2 holds the channel. With default values preset n has channel n in its rows, so this
    // text tells which preset the table is really showing.
    juce::String channelShownInRow(int row) { return cellText(panel->getPresetTable(), 2, row); }

    juce::String titleOf(juce::Component& component)
    {
        // A missing handler becomes a text that matches no expected title, so the test fails with
        // a readable message instead of dereferencing null.
        auto* handler = component.getAccessibilityHandler();
        return handler != nullptr ? handler->getTitle() : "<not accessible>";
    }

    /** The module's answer, handed to the connection as the MIDI thread does. */
    void answerHandshake()
    {
        // Runs on the calling thread. The tests check the result without running the message loop
        // in between, so the connection state must have changed by the time this returns.
        const auto reply = SysexCodec::probeReply();
        panel->getConnection().handleIncomingMidiMessage(nullptr, juce::MidiMessage(reply.data(), (int)reply.size()));
    }

    std::unique_ptr<pentrix::app::MainPanel> panel;
};
} // namespace

TEST_F(MainPanel, PaintsFillBackdropBadgeAndTableRows)
{
    open();
    const auto image = panel->createComponentSnapshot(panel->getLocalBounds());
    // The sample points below are fixed coordinates for a panel of this size, so a different size
    // ends the test before they mislead.
    ASSERT_EQ(image.getWidth(), 600);
    ASSERT_EQ(image.getHeight(), 650);

    for (auto at : {juce::Point<int>(10, 10), juce::Point<int>(590, 10), juce::Point<int>(10, 640),
                    juce::Point<int>(590, 630), juce::Point<int>(30, 300), juce::Point<int>(570, 300)})
        EXPECT_TRUE(hasColour(image, at, PanelLayout::fill)) << "fill outside the backdrop";

    for (auto at : {juce::Point<int>(80, 100), juce::Point<int>(500, 80), juce::Point<int>(300, 553),
                    juce::Point<int>(62, 400), juce::Point<int>(537, 400)})
        EXPECT_TRUE(hasColour(image, at, PanelLayout::backdrop)) << "backdrop";

    // The inactive bar, left of its caption and right of its status word.
    EXPECT_TRUE(hasColour(image, PanelLayout::badgeLeft, PanelLayout::inactiveRed));
    EXPECT_TRUE(hasColour(image, PanelLayout::badgeRight, PanelLayout::inactiveRed));

    auto& table = panel->getPresetTable().getTable();
    for (int row = 0; row < 2; ++row)
    {
        // Row positions are relative to the table and the image to the panel, hence the
        // conversion. The sample, 140 pixels in and 2 down, avoids the row's text.
        const auto area = panel->getLocalArea(&table, table.getRowPosition(row, true));
        EXPECT_TRUE(hasColour(image, {area.getX() + 140, area.getY() + 2},
                              row == 0 ? PanelLayout::firstRowFill : PanelLayout::secondRowFill));
    }

    // The same two badge points are sampled again after the handshake, so only the state differs
    // between the two pictures.
    answerHandshake();
    const auto connected = panel->createComponentSnapshot(panel->getLocalBounds());
    EXPECT_TRUE(hasColour(connected, PanelLayout::badgeLeft, PanelLayout::activeGreen));
    EXPECT_TRUE(hasColour(connected, PanelLayout::badgeRight, PanelLayout::activeGreen));
}

TEST_F(MainPanel, ShowsTheSameArtworkOnADisplayOfTwiceTheDensity)
{
    open();
    const auto once = panel->createComponentSnapshot(panel->getLocalBounds());
    const auto twice = panel->createComponentSnapshot(panel->getLocalBounds(), true, 2.0f);
    ASSERT_EQ(twice.getWidth(), 1200);

    // The title, the revision and the top of the backdrop, where no widget stands: each pixel of
    // the normal panel is the mean of its block on the dense one, as the artwork is drawn from
    // its full size there.
    int differing = 0;
    for (int y = 20; y < 90; ++y)
        for (int x = 40; x < 560; ++x)
        {
            // One sum per colour channel over the four dense pixels that cover one normal pixel:
            // (40, 20) is compared with the block from (80, 40) to (81, 41).
            int sum[3] {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto c = twice.getPixelAt(2 * x + dx, 2 * y + dy);
                    sum[0] += c.getRed();
                    sum[1] += c.getGreen();
                    sum[2] += c.getBlue();
                }
            const auto c = once.getPixelAt(x, y);
            const int got[3] {c.getRed(), c.getGreen(), c.getBlue()};
            // Adding 2 before dividing by 4 rounds the mean to the nearest level: a sum of 43
            // gives 11. A difference of up to 2 levels passes. Channels are counted, not pixels,
            // so one wrong pixel can add three.
            for (int i = 0; i < 3; ++i)
                differing += std::abs(got[i] - (sum[i] + 2) / 4) > 2 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    // And the region is not blank: the red title is in it.
    EXPECT_TRUE(hasColour(once, {150, 43}, PanelLayout::titleRed));
}

TEST_F(MainPanel, FillsThePortListsFromThePortLayer)
{
    struct Case
    {
        const char* name;
        juce::StringArray inputs, outputs, enabled;
        juce::String inputShown;
    };
    // An enabled input is preferred to an earlier one that is not: with "In B" enabled the list
    // shows "In B", though "In A" comes first. With none enabled the first is shown.
    const Case cases[] = {
        {"first port", {"In A", "In B"}, {"Out A", "Out B"}, {}, "In A"},
        {"first enabled port", {"In A", "In B"}, {"Out A"}, {"In B"}, "In B"},
        {"no ports", {}, {}, {}, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(std::make_unique<FakePorts>(c.inputs, c.outputs, c.enabled));
        auto& in = panel->getMidiInputList();
        auto& out = panel->getMidiOutputList();

        EXPECT_EQ(in.getNumItems(), c.inputs.size());
        // Item ids start at 1 because JUCE's combo box uses 0 for "nothing selected", which is
        // what the output list is checked for below.
        for (int i = 0; i < c.inputs.size(); ++i)
            EXPECT_TRUE(in.getItemText(i) == c.inputs[i] && in.getItemId(i) == i + 1);
        for (int i = 0; i < c.outputs.size(); ++i)
            EXPECT_TRUE(out.getItemText(i) == c.outputs[i] && out.getItemId(i) == i + 1);

        EXPECT_EQ(in.getText(), c.inputShown);
        // Unlike the input, an output is never chosen for the user, even when ports are there.
        EXPECT_EQ(out.getText(), "");
        EXPECT_EQ(out.getSelectedId(), 0);
        EXPECT_EQ(in.getTextWhenNoChoicesAvailable(), "No MIDI Inputs Enabled");
        EXPECT_EQ(out.getTextWhenNoChoicesAvailable(), "No MIDI Output Enabled");
        EXPECT_EQ(in.getBounds(), PanelLayout::inputList);
        EXPECT_EQ(out.getBounds(), PanelLayout::outputList);
        EXPECT_EQ(titleOf(in), "MIDI input port");
        EXPECT_EQ(titleOf(out), "MIDI output port");
    }
}

TEST_F(MainPanel, PresetButtonsFormOneRadioRowThatSwitchesTheTable)
{
    open();
    auto& row = panel->getPresetButtons();
    // presetButton() reaches into the children by position, so their number is settled before it
    // is used.
    ASSERT_EQ(row.getNumChildComponents(), 9);

    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        SCOPED_TRACE(n);
        auto& button = presetButton(n);
        EXPECT_EQ(button.getComponentID(), juce::String(n));
        EXPECT_EQ(button.getButtonText(), juce::String(n));
        EXPECT_EQ(button.getValue(), n);
        // JUCE switches off the other buttons of the same parent that share a non-zero group id,
        // which gives the row its one-at-a-time behaviour.
        EXPECT_EQ(button.getRadioGroupId(), 1234);
        EXPECT_EQ(panel->getLocalArea(&row, button.getBounds()), PanelLayout::presetButton(n));
        EXPECT_EQ(button.getToggleState(), n == 1);
        EXPECT_EQ(titleOf(button), "Preset " + juce::String(n));
    }
    EXPECT_EQ(channelShownInRow(0), "1");

    // triggerClick() only posts the click, so nothing has changed until the loop runs; the wait
    // watches the table, the last thing the user would see change.
    presetButton(5).triggerClick();
    ASSERT_TRUE(runLoopUntil([&] { return channelShownInRow(0) == "5"; }));
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
        EXPECT_EQ(presetButton(n).getToggleState(), n == 5) << n;
    EXPECT_EQ(panel->getSelectedPreset(), 5);
    EXPECT_EQ(panel->getPresetStore().getCurrentPreset(), 5);
    EXPECT_EQ(channelShownInRow(9), "5");

    // Clicking the button that is on keeps everything as it is.
    presetButton(5).triggerClick();
    // Both clicks are queued before the loop runs and are handled in order, so once preset 2
    // shows, the repeated click on 5 has been dealt with too.
    presetButton(2).triggerClick();
    ASSERT_TRUE(runLoopUntil([&] { return channelShownInRow(0) == "2"; }));
    EXPECT_TRUE(presetButton(2).getToggleState());
    EXPECT_FALSE(presetButton(5).getToggleState());
}

TEST_F(MainPanel, TableCellsStandWhereTheLayoutPutsThem)
{
    open();
    auto& table = panel->getPresetTable().getTable();
    // The first and last rows of both combo box columns are the corners of the grid. A row that is
    // scrolled out of view has no cell component, so all ten rows must fit at once.
    for (const int columnId : {2, 3})
        for (const int row : {0, 9})
        {
            auto* cell = table.getCellComponent(columnId, row);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(panel->getLocalArea(cell, cell->getLocalBounds()), PanelLayout::cell(columnId, row))
                << "column " << columnId << ", row " << row;
        }
}

TEST_F(MainPanel, CommandButtonsStandInThreeColumnsOfTwo)
{
    open();
    struct Case
    {
        const PanelLayout::CommandButton& button;
        juce::uint32 colour;
    };
    // The colours are written out here instead of being read from the layout, so a change of
    // colour there fails this test.
    const Case cases[] = {
        {PanelLayout::save, 0xffba0706},
        {PanelLayout::load, 0xff570706},
        {PanelLayout::requestPreset, 0xffba0706},
        {PanelLayout::uploadPreset, 0xff570706},
        {PanelLayout::requestAllPresets, 0xffba0706},
        {PanelLayout::uploadAllPresets, 0xff570706},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button.name);
        auto* button = dynamic_cast<juce::TextButton*>(&commandButton(c.button.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getButtonText(), c.button.text);
        EXPECT_EQ(button->getBounds(), c.button.bounds);
        EXPECT_EQ(button->findColour(juce::TextButton::buttonColourId).getARGB(), c.colour);
        EXPECT_EQ(titleOf(*button), c.button.text);
    }
}

TEST_F(MainPanel, ScreenReaderHearsTheConnectionState)
{
    open();
    auto& badge = panel->getConnectionBadge();
    EXPECT_EQ(badge.getBounds(), PanelLayout::badge);
    EXPECT_EQ(titleOf(badge), "Connection: inactive");

    // From another thread, as the MIDI callback sets it.
    std::thread([this] { answerHandshake(); }).join();
    // join() has returned but no message loop has run, so the title must follow the state directly
    // and not through a posted update.
    EXPECT_EQ(titleOf(badge), "Connection: active");
    // Choosing an input drops the active state gained from the earlier handshake.
    panel->setMidiInput(1);
    EXPECT_EQ(titleOf(badge), "Connection: inactive");
}

TEST_F(MainPanel, TeardownUnregistersFromTheSelectedInputFirst)
{
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> removals;
    auto ports = std::make_unique<FakePorts>(juce::StringArray {"In A", "In B"}, juce::StringArray {});
    // Has to be set before the ports are moved into the panel, after which the test holds no
    // pointer to them.
    ports->removals = &removals;
    open(std::move(ports));
    panel->getMidiInputList().setSelectedId(2, juce::sendNotificationSync);

    // The connection is the callback registered for the panel.
    auto* callback = static_cast<juce::MidiInputCallback*>(&panel->getConnection());
    // The callback's address was taken while the panel lived and is only compared afterwards,
    // never dereferenced. The reset is explicit so that the removals can be looked at within the
    // test.
    panel.reset();

    // Only the last removal is compared, as choosing "In B" may already have recorded one for the
    // input selected before it.
    ASSERT_FALSE(removals.empty());
    EXPECT_EQ(removals.back(), std::make_pair(FakePorts::identifierOf("In B"), callback));
}

TEST_F(MainPanel, TheApplicationsPanelLooksAtThePortsOnlyOnceItHasBeenDrawn)
{
    // Nor does it start the keeper of the kept work, whose thread would read the folder meanwhile:
    // each session that runs holds a lock there.
    const auto kept = pentrix::core::RecoveryFile::keptWorkFolder();
    // Other running sessions may hold locks in the same folder, so the test compares counts with
    // the starting one and never expects an absolute number.
    const auto sessionsKept = [&] { return kept.getNumberOfChildFiles(juce::File::findFiles, "*.lock"); };
    const auto sessionsBefore = sessionsKept();

    auto ports = std::make_unique<FakePorts>(juce::StringArray {"In A", "In B"}, juce::StringArray {"Out A"});
    // Taken before the move: ownership passes to the panel, but the object stays where it is, so
    // the reference holds as long as the panel does.
    const auto& asked = *ports;
    // open() is not used, because it passes no start mode and shows the panel on the desktop,
    // where it could be painted before the test asks for it.
    panel = std::make_unique<pentrix::app::MainPanel>(std::move(ports), nullptr, nullptr,
                                                      pentrix::app::MainPanel::BackgroundStart::afterFirstPaint);
    // Sleeping runs no messages but gives a thread started too early the time to leave its lock
    // file.
    juce::Thread::sleep(50);
    EXPECT_EQ(sessionsKept(), sessionsBefore);
    EXPECT_EQ(asked.listings, 0);
    EXPECT_EQ(panel->getMidiInputList().getNumItems(), 0);

    // The first frame is drawn without them; they follow at once.
    const auto frame = panel->createComponentSnapshot(panel->getLocalBounds());
    EXPECT_EQ(asked.listings, 0);
    EXPECT_EQ(sessionsKept(), sessionsBefore);
    // The snapshot was the first paint; the port listing it set off arrives through the message
    // loop, so it needs this wait.
    ASSERT_TRUE(runLoopUntil([&] { return panel->getMidiInputList().getNumItems() == 2; }));
    EXPECT_EQ(panel->getMidiInputList().getText(), "In A");
    EXPECT_EQ(panel->getMidiOutputList().getNumItems(), 1);
    EXPECT_GT(asked.listings, 0);
    EXPECT_TRUE(runLoopUntil([&] { return sessionsKept() == sessionsBefore + 1; })) << "this panel's session";
}
