// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandRegistry.h"

#include "PresetCounts.h"

namespace pentrix::app::CommandRegistry
{
namespace
{
using Where = Command::Where;
using juce::KeyPress;
using juce::ModifierKeys;

KeyPress ctrl(char key, int extraModifiers = 0)
{
    // A text character of 0 matches whatever character the pressed key carries, so a binding is
    // decided by key code and modifiers alone.
    return KeyPress(key, ModifierKeys(ModifierKeys::commandModifier | extraModifiers), 0);
}
KeyPress ctrlShift(char key)
{
    return ctrl(key, ModifierKeys::shiftModifier);
}
KeyPress plain(int keyCode)
{
    return KeyPress(keyCode);
}

// Both ends are included: digits(1, 3) gives the keys '1', '2' and '3'. The codes are counted up
// from '0', so the range has to stay within 0 to 9.
std::vector<KeyPress> digits(int from, int to)
{
    std::vector<KeyPress> keys;
    for (int digit = from; digit <= to; ++digit)
        keys.push_back(plain('0' + digit));
    return keys;
}

// Number pad keys have codes of their own, so each digit is bound twice, giving twenty keys.
// digitOf() turns either kind back into its value.
std::vector<KeyPress> typedDigits()
{
    auto keys = digits(0, 9);
    for (int digit = 0; digit <= 9; ++digit)
        keys.push_back(plain(KeyPress::numberPad0 + digit));
    return keys;
}

// The order within a row and between rows matters. The first key of a row is the one keyName()
// shows, so no row may have an empty key list, and find() takes the first row that matches, so a
// key bound twice in the same place would reach only the earlier command.
std::vector<Command> makeAll()
{
    return {
        {CommandId::save, Where::panel, "save to disk", {ctrl('s')}},
        {CommandId::load, Where::panel, "load from file", {ctrl('o')}},
        {CommandId::requestPreset, Where::panel, "request preset", {ctrl('r')}},
        {CommandId::uploadPreset, Where::panel, "upload preset", {ctrl('u')}},
        {CommandId::requestAllPresets, Where::panel, "request all presets", {ctrlShift('r')}},
        {CommandId::uploadAllPresets, Where::panel, "upload all presets", {ctrlShift('u')}},
        {CommandId::compare, Where::panel, "compare the presets with the module's", {ctrl('k')}},
        {CommandId::undo, Where::panel, "undo", {ctrl('z')}},
        {CommandId::redo, Where::panel, "redo", {ctrlShift('z'), ctrl('y')}},
        {CommandId::copyPreset, Where::panel, "copy the shown preset", {ctrl('c')}},
        {CommandId::pastePreset, Where::panel, "paste a preset over the shown one", {ctrl('v')}},
        {CommandId::restoreKept, Where::panel, "bring back kept presets", {ctrlShift('o')}},
        {CommandId::dropKept, Where::panel, "drop the kept presets", {ctrlShift('d')}},
        {CommandId::choosePreset, Where::panel, "choose a preset", digits(1, protocol::SysexCodec::numPresets)},
        {CommandId::nextControl, Where::panel, "next control", {plain(KeyPress::tabKey)}},
        {CommandId::previousControl,
         Where::panel,
         "previous control",
         {KeyPress(KeyPress::tabKey, ModifierKeys::shiftModifier, 0)}},
        {CommandId::pressButton, Where::panel, "press the focused button", {plain(KeyPress::spaceKey)}},
        {CommandId::showKeys,
         Where::panel,
         "show every key",
         {plain(KeyPress::F1Key),
          KeyPress('?', ModifierKeys(ModifierKeys::commandModifier | ModifierKeys::shiftModifier), 0)}},
        {CommandId::cellUp, Where::table, "cell above", {plain(KeyPress::upKey)}},
        {CommandId::cellDown, Where::table, "cell below", {plain(KeyPress::downKey)}},
        {CommandId::cellLeft, Where::table, "cell to the left", {plain(KeyPress::leftKey)}},
        {CommandId::cellRight, Where::table, "cell to the right", {plain(KeyPress::rightKey)}},
        {CommandId::typeDigit, Where::table, "type a value", typedDigits()},
        {CommandId::setOrOpen,
         Where::table,
         "set the typed value, or open the cell's list",
         {plain(KeyPress::returnKey), plain(KeyPress::spaceKey)}},
        {CommandId::forgetTyped, Where::table, "forget the typed value", {plain(KeyPress::escapeKey)}},
        {CommandId::eraseDigit, Where::table, "erase the last typed digit", {plain(KeyPress::backspaceKey)}},
        {CommandId::previousPreset, Where::table, "previous preset", {plain(KeyPress::pageUpKey)}},
        {CommandId::nextPreset, Where::table, "next preset", {plain(KeyPress::pageDownKey)}},
    };
}

// The framework's comparison (a letter in either case), whatever mouse button is down.
bool sameKey(const KeyPress& bound, const KeyPress& pressed)
{
    // Key presses compare their modifier flags exactly, so a mouse button held during Ctrl+S would
    // otherwise make the match fail. The same exactness keeps Ctrl+Z and Ctrl+Shift+Z apart.
    return bound ==
           KeyPress(pressed.getKeyCode(), pressed.getModifiers().withoutMouseButtons(), pressed.getTextCharacter());
}
} // namespace

const std::vector<Command>& all()
{
    // Built on the first call and kept until the program ends, so the references that get() hands
    // out stay valid.
    static const auto commands = makeAll();
    return commands;
}

const Command& get(CommandId id)
{
    for (const auto& command : all())
        if (command.id == id)
            return command;
    // An id without a row stops a debug build here; otherwise the caller receives the first row,
    // which is save.
    jassertfalse;
    return all().front();
}

// The place is part of the lookup because one key may serve both: Space gives pressButton for the
// panel and setOrOpen for the table. An unbound key gives an empty result.
std::optional<CommandId> find(const KeyPress& key, Where where)
{
    for (const auto& command : all())
        if (command.where == where)
            for (const auto& bound : command.keys)
                if (sameKey(bound, key))
                    return command.id;
    return std::nullopt;
}

// Looks at one command's keys only and ignores its place, so Space is a key of both pressButton
// and setOrOpen.
bool isKeyOf(CommandId id, const KeyPress& key)
{
    for (const auto& bound : get(id).keys)
        if (sameKey(bound, key))
            return true;
    return false;
}

juce::String keyName(const KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto prefix =
        juce::String(modifiers.isCommandDown() ? "Ctrl+" : "") + (modifiers.isShiftDown() ? "Shift+" : "");
    // Letters are bound in lower case but shown in upper case: 's' with the command modifier
    // becomes "Ctrl+S".
    if (code >= 'a' && code <= 'z')
        return prefix + juce::String::charToString((juce::juce_wchar)code).toUpperCase();
    // Space lies just below '!', so it misses this range and is named in words further down.
    if (code >= '!' && code <= '~')
        return prefix + juce::String::charToString((juce::juce_wchar)code);
    // "page down" as "Page Down".
    auto words = juce::StringArray::fromTokens(KeyPress(code).getTextDescription(), " ", "");
    // The description was made from the bare key code, so the modifiers appear only once, from the
    // prefix.
    for (auto& word : words)
        word = word.substring(0, 1).toUpperCase() + word.substring(1);
    return prefix + words.joinIntoString(" ");
}

juce::String keyName(CommandId id)
{
    // Further keys go unnamed: redo shows as "Ctrl+Shift+Z", though Ctrl+Y works too.
    return keyName(get(id).keys.front());
}

// Modifiers are not looked at. Since 0 is a valid digit, callers must test for -1 rather than for
// zero.
int digitOf(const KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= KeyPress::numberPad0 && code <= KeyPress::numberPad9)
        return code - KeyPress::numberPad0;
    return -1;
}
} // namespace pentrix::app::CommandRegistry
