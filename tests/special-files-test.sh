#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Named pipes with the names of preset files, opened through "load from file" on the real binary
# under Xvfb: each gives the "error loading file!" box at once, and the window still answers (a
# preset key still changes the table's pixels). A reader that opened the pipe would wait for a
# writer for good.
# Usage: tests/special-files-test.sh [build folder]
# shellcheck disable=SC2154 # layout_* come from tests/lib/common.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh
editor=$(find_editor "${1:-}")

run=$(mktemp -d "${TMPDIR:-/tmp}/pentrix-special-files.XXXXXX")
export XDG_DATA_HOME=$run/data
mkfifo "$run/x.syx" "$run/x.xml"

xvfb_pid="" editor_pid=""
trap clean_editor_run EXIT

if ! start_xvfb 80 "$run/xvfb.log"; then
    fail "Xvfb did not start"
    exit 1
fi

launch_editor
wait_for 15 badge_drawn "$run/started.png" || {
    fail "the editor's panel was not drawn"
    exit 1
}

# The keys go to the panel: a click on its background gives it the keyboard, as a user's would.
keys() {
    xdotool mousemove $((panel_x + 30)) $((panel_y + 300)) click 1
    sleep 0.2
    xdotool windowfocus --sync "$panel_window" key --delay 100 "$@"
    sleep 0.3
}

# The Ch and CC columns of the table.
table_shot() {
    # Off the buttons and cells: a tooltip drawn over the table would count as a change.
    xdotool mousemove $((panel_x + 30)) $((panel_y + 300))
    sleep 0.5
    import -window root -crop "$((2 * layout_firstCell_w))x230+$((panel_x + layout_firstCell_x + layout_firstCell_w))+$((panel_y + 262))" +repage "$1"
}
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# shellcheck disable=SC2317 # called through wait_for
table_differs_from() {
    table_shot "$run/now.png"
    [ "$(differing "$1" "$run/now.png")" != "0" ]
}

# Closes the box titled $1 with its one button, "OK", at the middle of its bottom.
close_box() {
    # shellcheck disable=SC2034 # the eval sets them all
    local box WIDTH HEIGHT X Y SCREEN
    box=$(window_named "$1" | tail -1)
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 22)) click 1
    # A box still being placed can miss the click; its button answers Return as well.
    if ! wait_for 5 no_window_named "$1"; then
        box=$(window_named "$1" | tail -1)
        [ -z "$box" ] || xdotool windowfocus --sync "$box" key Return || true
        wait_for 10 no_window_named "$1" || fail "the box \"$1\" did not close"
    fi
}

preset=1
for name in x.syx x.xml; do
    keys ctrl+o
    if ! type_into_file_dialog '^Load a file...$' "$name"; then
        fail "the open dialog did not open for $name"
        continue
    fi
    if wait_for 10 window_named '^error loading file!$'; then
        pass "$name, a named pipe, is refused with the \"error loading file!\" box"
        close_box '^error loading file!$'
    else
        fail "no \"error loading file!\" box for $name within 10 s"
    fi

    table_shot "$run/before.png"
    preset=$((preset % 9 + 1))
    keys "$preset"
    if wait_for 10 table_differs_from "$run/before.png"; then
        pass "after $name the window answers: preset key $preset changes the table"
    else
        fail "after $name the window does not answer the preset key $preset"
    fi
done
kill -TERM "$editor_pid" 2>/dev/null || true

echo "special files test: $failures failed"
[ "$failures" -eq 0 ]
