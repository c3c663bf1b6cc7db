#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The editor's recovery file on the real binary under Xvfb, with a data folder of its own: an edit,
# kill -9 two and a half seconds later, a new start, the restore key, then "save to disk" and
# "upload all presets". With no MIDI port here the upload reaches no module (tests/alsa/lane-syx.sh
# checks it on a real sequencer); what goes out is what the store holds, which the saved file shows.
# Usage: tests/recovery-test.sh [build folder]
# shellcheck disable=SC2154 # layout_* come from tests/lib/common.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh
build=${1:-build-tests}
editor=$(find "$build/Pentrix_MidiConfig_artefacts" -type f -name Pentrix_MidiConfig -perm -u+x | head -1)
[ -n "$editor" ] || {
    echo "no Pentrix_MidiConfig under $build; build it first" >&2
    exit 1
}
editor=$(realpath "$editor")

run=$(mktemp -d "${TMPDIR:-/tmp}/pentrix-recovery.XXXXXX")
export XDG_DATA_HOME=$run/data
recovery=$XDG_DATA_HOME/pentrix-midiconfig/recovery.xml

xvfb_pid="" editor_pid=""
cleanup() {
    [ -z "$editor_pid" ] || kill -9 "$editor_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${KEEP_RUN:-}" ] || rm -rf "$run"
}
trap cleanup EXIT

# A display of our own: the first free number from 70.
start_xvfb 70 "$run/xvfb.log" || {
    fail "Xvfb did not start"
    exit 1
}

start_editor() {
    (cd "$run" && exec "$editor") >>"$run/editor.log" 2>&1 &
    editor_pid=$!
    wait_for 60 find_panel || {
        fail "the editor's window did not appear"
        exit 1
    }
    windows_before=$(visible_windows)
    # Clicks count once the panel is drawn, its badge included.
    wait_for 15 shows_colour "$run/started.png" "$layout_inactiveRed" "$layout_badgeLeft_x" "$layout_badgeLeft_y" || {
        fail "the editor's panel was not drawn"
        exit 1
    }
}

click_panel() {
    xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1
    sleep 0.2
}

# Opens the value list of a cell (panel coordinates of its centre) and picks the next value.
next_value() {
    click_panel "$1" "$2"
    if wait_for 15 more_windows_than "$windows_before"; then
        xdotool key Down Return
        wait_for 15 at_most_windows "$windows_before" || true
    else
        fail "the list of the cell at ($1, $2) did not open"
    fi
}

# The keys go to the panel: a click on its background gives it the keyboard, as a user's would.
keys() {
    click_panel 30 300
    xdotool windowfocus --sync "$panel_window" key --delay 100 "$@"
    sleep 0.5
}

# The Ch and CC columns of the table.
table_shot() {
    import -window root -crop "$((2 * layout_firstCell_w))x230+$((panel_x + layout_firstCell_x + layout_firstCell_w))+$((panel_y + 262))" +repage "$1"
}

mappings_in() {
    grep -o 'Ch="[0-9]*" CC="[0-9]*"' "$1" | tr -dc '0-9 \n'
}

# 1. Edits on a fresh start, then the process is killed without warning.
start_editor
click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
next_value "$(cell_x 3)" "$(cell_y 0)" # CC of button 1
next_value "$(cell_x 2)" "$(cell_y 1)" # Ch of button 2
sleep 2.5
# The shot must show the table, not a value list still closing over it.
wait_for 10 at_most_windows "$windows_before" || xdotool key Escape
table_shot "$run/edited.png"
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null || true
editor_pid=""
if [ -s "$recovery" ]; then
    cp "$recovery" "$run/kept.xml"
    pass "the recovery file was written within 2.5 s of the edits ($(mappings_in "$recovery" | wc -l) mappings)"
else
    fail "no recovery file at $recovery 2.5 s after the edits"
    exit 1
fi

# 2. A new start offers them; the key brings them back.
start_editor
table_shot "$run/fresh.png"
click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
keys ctrl+shift+o
# The cells' outlines blend a little differently once a cell has been clicked: 5 % is allowed.
differing() { compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 || true; }
# shellcheck disable=SC2317 # called through wait_for
restored_shown() {
    table_shot "$run/restored.png"
    [ "$(differing "$run/edited.png" "$run/restored.png")" = "0" ]
}
wait_for 5 restored_shown || true
if [ "$(differing "$run/edited.png" "$run/restored.png")" = "0" ] &&
    [ "$(differing "$run/edited.png" "$run/fresh.png")" != "0" ]; then
    pass "after the restore key preset 3's Ch and CC cells show the edited values again, pixel for pixel"
else
    fail "the restored table differs from the edited one"
fi

# 3. "upload all presets" sends the store's presets; "save to disk" shows what they are.
keys ctrl+shift+u
keys ctrl+s
type_into_file_dialog '^Save to file...$' restored.xml || fail "the save dialog did not open"
if wait_for 15 file_not_empty "$run/restored.xml" && [ "$(mappings_in "$run/restored.xml")" = "$(mappings_in "$run/kept.xml")" ]; then
    pass "the presets after the restore are the edited ones (saved: $(sed -n '/PRESET3/,/PRESET4/p' "$run/restored.xml" | grep -m2 -o 'Ch="[0-9]*" CC="[0-9]*"' | tr '\n' ' '))"
else
    fail "the presets saved after the restore differ from the ones kept"
fi
if wait_for 5 file_gone "$recovery"; then
    pass "the recovery file is gone once the presets are saved"
else
    fail "the recovery file is still there after the save"
fi
kill -TERM "$editor_pid" 2>/dev/null || true

echo "recovery test: $failures failed"
[ "$failures" -eq 0 ]
