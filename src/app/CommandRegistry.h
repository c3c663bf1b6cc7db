// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace pentrix::app
{
/** Everything a key does in the editor. */
enum class CommandId
{
    save,
    load,
    requestPreset,
    uploadPreset,
    requestAllPresets,
    uploadAllPresets,
    compare,
    undo,
    redo,
    copyPreset,
    pastePreset,
    restoreKept,
    dropKept,
    choosePreset,
    nextControl,
    previousControl,
    pressButton,
    showKeys,
    // In the table.
    cellUp,
    cellDown,
    cellLeft,
    cellRight,
    typeDigit,
    setOrOpen,
    forgetTyped,
    eraseDigit,
    previousPreset,
    nextPreset
};

/** A command, its keys and what it does, as the user is told. */
struct Command
{
    CommandId id;
    /** Where it works: anywhere in the panel, or in the table. */
    enum class Where
    {
        panel,
        table
    } where;
    const char* description;
    std::vector<juce::KeyPress> keys;
};

/** Every key the editor answers, declared once; the keys' handlers, tooltips and notices take
    their keys and texts from here. JUCE's own keys in an open list or dialog are not ours. */
namespace CommandRegistry
{
const std::vector<Command>& all();
const Command& get(CommandId id);
/** The command that `key` runs where it was pressed, if any. */
std::optional<CommandId> find(const juce::KeyPress& key, Command::Where where);
bool isKeyOf(CommandId id, const juce::KeyPress& key);
/** A key's name as the user reads it: "Ctrl+Shift+U", "Page Down". */
juce::String keyName(const juce::KeyPress& key);
/** The first key of a command, named: "Ctrl+Shift+O". */
juce::String keyName(CommandId id);
/** The digit (0 to 9) a key types, from the main keys or the number pad, or -1. */
int digitOf(const juce::KeyPress& key);
} // namespace CommandRegistry
} // namespace pentrix::app
