// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyOverlay.h"

#include "CommandRegistry.h"

namespace pentrix::app
{
namespace
{
// Shows the commands of CommandRegistry as a text sheet over the panel and holds the keyboard
// focus while it is open. getLines builds the text anew for the painting, the announcement and the
// accessibility description, so all three agree. open remembers who had the focus, and close,
// reached by any key or click, gives it back.
constexpr int lineHeight = 18;
constexpr int margin = 16;

// Keys with the same name are listed once. More than three names shrink to first and last, so the
// order in the registry matters: "0" to "9" reads "0 to 9".
juce::String keysOf(const Command& command)
{
    juce::StringArray names;
    for (const auto& key : command.keys)
        names.addIfNotAlreadyThere(CommandRegistry::keyName(key));
    // The digits read as a range rather than ten names.
    if (names.size() > 3)
        return names[0] + " to " + names[names.size() - 1];
    return names.joinIntoString(", ");
}
} // namespace

KeyOverlay::KeyOverlay()
{
    setVisible(false);
    setWantsKeyboardFocus(true);
    setTitle("Keys");
}

juce::StringArray KeyOverlay::getLines() const
{
    juce::StringArray lines;
    for (const auto where : {Command::Where::panel, Command::Where::table})
    {
        // Headings have no leading space and commands have four; paint tells the two apart by
        // that.
        lines.add(where == Command::Where::panel ? "Anywhere in the window" : "In the table");
        for (const auto& command : CommandRegistry::all())
            if (command.where == where)
                lines.add("    " + keysOf(command) + ": " + command.description);
    }
    lines.add("Any key or a click closes this.");
    return lines;
}

void KeyOverlay::open(juce::Component* focusBefore)
{
    returnFocusTo = focusBefore;
    setVisible(true);
    toFront(false);
    grabKeyboardFocus();
    juce::AccessibilityHandler::postAnnouncement(getLines().joinIntoString(". "),
                                                 juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void KeyOverlay::close()
{
    // A second close must not move the focus again.
    if (!isVisible())
        return;
    setVisible(false);
    // The control may have been deleted or hidden meanwhile; the SafePointer is then null or the
    // control is not showing, and the focus is left alone.
    if (auto* before = returnFocusTo.getComponent(); before != nullptr && before->isShowing())
        before->grabKeyboardFocus();
}

bool KeyOverlay::keyPressed(const juce::KeyPress&)
{
    close();
    // Handled whatever the key is, so the key that closes the sheet runs no command as well.
    return true;
}

void KeyOverlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xf0222222));
    g.setFont(13.0f);
    const auto lines = getLines();
    // Two columns when the lines would not fit one.
    const int perColumn = juce::jmax(1, (getHeight() - 2 * margin) / lineHeight);
    // Rounded up: at a height of 650, 34 lines fit a column, so 40 lines take (40 + 33) / 34 = 2
    // columns.
    const int columns = (lines.size() + perColumn - 1) / perColumn;
    const int columnWidth = (getWidth() - 2 * margin) / juce::jmax(1, columns);
    for (int i = 0; i < lines.size(); ++i)
    {
        const bool heading = !lines[i].startsWith(" ");
        g.setColour(heading ? juce::Colour(0xfff5c518) : juce::Colours::white);
        g.drawText(lines[i].trimStart(), margin + (i / perColumn) * columnWidth + (heading ? 0 : 12),
                   margin + (i % perColumn) * lineHeight, columnWidth - 12, lineHeight,
                   juce::Justification::centredLeft);
    }
}

std::unique_ptr<juce::AccessibilityHandler> KeyOverlay::createAccessibilityHandler()
{
    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler(KeyOverlay& overlayToRead)
            : juce::AccessibilityHandler(overlayToRead, juce::AccessibilityRole::dialogWindow), overlay(overlayToRead)
        {
        }
        juce::String getDescription() const override { return overlay.getLines().joinIntoString(". "); }
        KeyOverlay& overlay;
    };
    return std::make_unique<Handler>(*this);
}
} // namespace pentrix::app
