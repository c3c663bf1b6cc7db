#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The table by keyboard alone on the real binary under Xvfb: after the start, no pointer on the
# panel. Tab until the table has the focus (its cursor shows on the first Ch cell), PageDown twice
# to preset 3, the cursor down to button 4, "12" Enter for its channel, Right, "100" Enter for its
# CC, Ctrl+S, the file's name typed and Return in the save dialog. The saved file must hold channel 12 and CC 100
# for button 4 of preset 3, and every other mapping as the defaults have it (preset p: channel p,
# CC 1 to 10).
# Usage: tests/keyboard-test.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh
editor=$(find_editor "${1:-}")

run=$(mktemp -d "${TMPDIR:-/tmp}/pentrix-keyboard.XXXXXX")
export XDG_DATA_HOME=$run/data

xvfb_pid="" editor_pid=""
trap clean_editor_run EXIT

if ! start_xvfb 90 "$run/xvfb.log"; then
    fail "Xvfb did not start"
    exit 1
fi

launch_editor
wait_for 40 badge_drawn "$run/started.png" || {
    fail "the editor's panel was not drawn"
    exit 1
}
# With no window manager nothing gives the new window the keyboard; a user's click would.
xdotool windowfocus --sync "$panel_window"

# As a keyboard types them (XTEST): keys sent to a window instead leave JUCE thinking Ctrl is
# still down after Ctrl+S.
key() {
    xdotool key --delay 80 "$@"
    sleep 0.3
}

# The cursor's frame, in the panel's light fill, on the top edge of the first Ch cell.
ring_x=$(cell_x 2)
ring_y=$(($(cell_y 0) - layout_firstCell_h / 2))
# shellcheck disable=SC2317 # called through wait_for
table_has_focus() {
    shoot "$run/focus.png" && near "$(pixel "$run/focus.png" "$ring_x" "$ring_y")" EEEFEA
}

# The panel has 2 port lists, 9 preset buttons, the table and 6 command buttons: within 20 Tabs
# the focus has been everywhere once.
tabs=0
until table_has_focus; do
    if [ "$tabs" -ge 20 ]; then
        fail "20 Tabs did not bring the focus to the table;$(windows_report)"
        exit 1
    fi
    key Tab
    tabs=$((tabs + 1))
done
pass "the table has the focus after $tabs Tabs: its cursor shows on the first Ch cell"

# The notice line, dark over the panel's light fill, left of its text.
notice_x=$(($(layout_of notice x) + 4))
notice_y=$(($(layout_of notice y) + $(layout_of notice h) / 2))
# shellcheck disable=SC2317 # called through wait_for
# Shoots the display into $1 and wants its pixel at panel point ($2, $3) dark in every channel.
dark_at() {
    shoot "$1" || return 1
    local colour i
    colour=$(pixel "$1" "$2" "$3")
    for i in 0 2 4; do
        [ $((16#${colour:i:2})) -lt $((16#60)) ] || return 1
    done
}
notice_shown() { dark_at "$run/notice.png" "$notice_x" "$notice_y"; }
if notice_shown; then
    fail "a notice is on the panel before any command"
else
    # With no MIDI port here, an upload cannot go anywhere: the editor says so.
    key ctrl+u
    if wait_for 5 notice_shown; then
        pass "Ctrl+U with no output port answers on the notice line"
    else
        fail "Ctrl+U with no output port showed no notice"
    fi
fi

# F1 lays every key over the panel (dark over the table's light cells); any key closes it, and the
# focus goes back to the table.
overlay_x=$(cell_x 1)
overlay_y=$(cell_y 5)
# shellcheck disable=SC2317 # called through wait_for
overlay_shown() { dark_at "$run/overlay.png" "$overlay_x" "$overlay_y"; }
# shellcheck disable=SC2317 # called through wait_for
overlay_gone() { ! overlay_shown; }
key F1
if wait_for 5 overlay_shown; then
    pass "F1 shows the keys over the panel"
    key Escape
    wait_for 5 overlay_gone || fail "Escape did not close the keys"
    wait_for 5 table_has_focus || fail "the table did not get the focus back after the keys closed"
else
    fail "F1 showed no keys"
fi

# Preset 3, button 4 (the table unsorted: row 3): channel 12, CC 100.
key Next Next
key Down Down Down
key 1 2 Return
key Right
key 1 0 0 Return
key ctrl+s
# JUCE's own file dialog (the one a desktop without a chooser of its own gets) is given the keyboard
# as a window manager would give a new window; its name field has the focus.
if wait_for 15 window_named '^Save to file...$'; then
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Save to file...$' | head -1)"
    sleep 0.5
    xdotool type --delay 80 keyboard.xml
    key Return
else
    fail "Ctrl+S opened no save dialog;$(windows_report)"
fi

mappings_in() {
    sed -n "/<PRESET$2>/,/<\/PRESET$2>/p" "$1" | grep -o 'Ch="[0-9]*" CC="[0-9]*"' | tr -dc '0-9 \n'
}
defaults() { for button in 1 2 3 4 5 6 7 8 9 10; do echo "$1 $button"; done; }
expected=$(defaults 3 | sed '4s/.*/12 100/')
if wait_for 15 file_not_empty "$run/keyboard.xml" && [ "$(mappings_in "$run/keyboard.xml" 3)" = "$expected" ]; then
    pass "preset 3 set by keyboard alone and saved: button 4 has channel 12 and CC 100, the rest as before"
else
    fail "the saved preset 3 differs: $(mappings_in "$run/keyboard.xml" 3 2>/dev/null | tr '\n' ',')"
fi
for preset in 1 2 4 5 6 7 8 9; do
    [ "$(mappings_in "$run/keyboard.xml" "$preset" 2>/dev/null)" = "$(defaults "$preset")" ] ||
        fail "preset $preset is not the default though no key went to it"
done

echo "keyboard test: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
