// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandRegistry.h"

#include <gtest/gtest.h>

#include <map>

using namespace pentrix::app;

// Every key the editor answers is declared once: a key means one command where it is pressed.

TEST(CommandRegistry, EachKeyRunsOneCommandWhereItIsPressedAndIsFoundByIt)
{
    // The place is part of the map's key, so one key may mean different things on the panel and in
    // the table, but not two things in the same place.
    std::map<std::pair<int, juce::String>, juce::String> seen;
    for (const auto& command : CommandRegistry::all())
    {
        SCOPED_TRACE(command.description);
        EXPECT_FALSE(command.keys.empty());
        // Compares addresses, not contents: of two entries with the same id, get() can return just
        // one, and the other fails here.
        EXPECT_EQ(&CommandRegistry::get(command.id), &command) << "one declaration of each command";
        for (const auto& key : command.keys)
        {
            const auto name = CommandRegistry::keyName(key);
            // emplace() leaves an entry that is already there alone, so on a clash `at` still
            // holds the earlier command, which the message then names.
            const auto [at, isNew] = seen.emplace(std::pair {(int)command.where, name}, command.description);
            EXPECT_TRUE(isNew) << name << " is bound to \"" << at->second << "\" too";
            EXPECT_EQ(CommandRegistry::find(key, command.where), command.id) << name;
            EXPECT_TRUE(CommandRegistry::isKeyOf(command.id, key)) << name;
        }
    }
}

TEST(CommandRegistry, KeysAreNamedAsTheUserReadsThem)
{
    const struct
    {
        CommandId id;
        const char* name;
    } cases[] = {
        {CommandId::save, "Ctrl+S"},           {CommandId::uploadAllPresets, "Ctrl+Shift+U"},
        {CommandId::compare, "Ctrl+K"},        {CommandId::restoreKept, "Ctrl+Shift+O"},
        {CommandId::dropKept, "Ctrl+Shift+D"}, {CommandId::choosePreset, "1"},
        {CommandId::nextPreset, "Page Down"},  {CommandId::previousControl, "Shift+Tab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandRegistry::keyName(c.id), c.name);

    // A key pressed with a mouse button down, or a letter in the other case, is the same key.
    const juce::KeyPress pressed(
        'S', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier), 0);
    EXPECT_EQ(CommandRegistry::find(pressed, Command::Where::panel), CommandId::save);
    // The modifiers count: a bare S is no command, though Ctrl+S is.
    EXPECT_FALSE(CommandRegistry::find(juce::KeyPress('s'), Command::Where::panel).has_value());
    // The place counts as well: Page Down is the key of nextPreset above, yet the panel does not
    // answer it.
    EXPECT_FALSE(CommandRegistry::find(juce::KeyPress(juce::KeyPress::pageDownKey), Command::Where::panel));
}

TEST(CommandRegistry, TheReadmesKeyTableSaysWhatTheRegistrySays)
{
    // Its rows: "| Keys | What it does | panel |" or "... | table |".
    std::map<juce::String, std::pair<juce::String, juce::String>> rows;
    const auto lines =
        juce::StringArray::fromLines(juce::File(PENTRIX_SOURCE_DIR).getChildFile("README.md").loadFileAsString());
    for (const auto& line : lines)
    {
        // The bars at both ends of a row give an empty cell each, so three columns make five
        // cells, with the text in cells 1 to 3.
        auto cells = juce::StringArray::fromTokens(line, "|", "");
        cells.trim();
        // The third column picks out the rows wanted; the heading and the line of dashes under it
        // have neither word there.
        if (cells.size() == 5 && (cells[3] == "panel" || cells[3] == "table"))
            rows[cells[2]] = {cells[1], cells[3]};
    }

    // Finds rows left over in the README; the loop below finds commands missing from it.
    EXPECT_EQ(rows.size(), CommandRegistry::all().size()) << "the README's table has other rows than the registry";
    for (const auto& command : CommandRegistry::all())
    {
        SCOPED_TRACE(command.description);
        const auto row = rows.find(command.description);
        // An ASSERT, as the row is dereferenced right after.
        ASSERT_NE(row, rows.end()) << "not in the README's key table";
        EXPECT_EQ(row->second.second, command.where == Command::Where::panel ? "panel" : "table");
        // Only contained, not equal, because the cell may list further keys. A command with
        // exactly two keys is held to the whole cell below, both names in the registry's order.
        EXPECT_TRUE(row->second.first.contains(CommandRegistry::keyName(command.id))) << row->second.first;
        if (command.keys.size() == 2)
            EXPECT_EQ(row->second.first,
                      CommandRegistry::keyName(command.keys[0]) + ", " + CommandRegistry::keyName(command.keys[1]));
    }
}
