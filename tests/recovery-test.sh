#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The editor's kept work on the real binary under Xvfb, with a data folder of its own:
# 1-3. an edit, kill -9 two and a half seconds later, a new start, the restore key, then "save to
#    disk" and "upload all presets". With no MIDI port here the upload reaches no module
#    (tests/alsa/lane-syx.sh checks it on a real sequencer); what goes out is what the store holds,
#    which the saved file shows.
# 4. a paste, then a .syx of presets 3, 5 and 9 loaded over it, kill -9; a session that ignores
#    the offer, loads a file and quits; the next one still brings the work back.
# 5. two editors at once: the second offers nothing of the first's live work, loads, saves and
#    quits; the first is killed; the next start brings the first's work back.
# 6. a kept file nested 300,000 deep: the editor stays up and sets it aside.
# 7-10 on small tmpfs disks that root mounts (skipped, saying so, for a user who cannot mount):
# 7. a save over a preset file on a full disk: a box, the old file whole, no temporary.
# 8. kept work, then a full disk: the next session shows that it cannot keep its work and leaves
#    the first one's file; with space again the first one's work comes back.
# 9. the drop: the kept files are in the trash, with their .trashinfo.
# 10. a read-only kept-work folder: a standing notice, gone once the folder can be written.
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
kept=$XDG_DATA_HOME/pentrix-midiconfig/kept

# The editors' own files in the kept-work folder (their locks and temporaries aside).
kept_files() { find "$kept" -maxdepth 1 -name '*.xml' 2>/dev/null | sort; }
has_kept_files() { [ -n "$(kept_files)" ]; }
no_kept_files() { [ -z "$(kept_files)" ]; }

xvfb_pid="" editor_pid="" first_editor_pid=""
# Small disks mounted for the full-disk parts, the innermost first.
mounts=()
clean_run() {
    local pid mount
    for pid in ${editor_pid:-} ${first_editor_pid:-}; do
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for mount in "${mounts[@]}"; do umount "$mount" 2>/dev/null || true; done
    clean_editor_run
}
trap clean_run EXIT

# A display of our own: the first free number from 70.
start_xvfb 70 "$run/xvfb.log" || {
    fail "Xvfb did not start"
    exit 1
}

start_editor() {
    launch_editor
    windows_before=$(visible_windows)
    # Clicks count once the panel is drawn, its badge included.
    wait_for 40 badge_drawn "$run/started.png" || {
        fail "the editor's panel was not drawn"
        exit 1
    }
    # A window manager gives a new window the keyboard; here nothing does, and a value list of a
    # program that never had it closes as soon as it opens.
    xdotool windowfocus --sync "$panel_window" || true
}

click_panel() {
    xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1
    sleep 0.2
}

# Opens the value list of a cell (panel coordinates of its centre) and picks the next value.
next_value() {
    click_panel "$1" "$2"
    # A click lost by a loaded machine is tried once more; what was on the screen is told.
    if ! wait_for 5 more_windows_than "$windows_before"; then
        echo "note: the list of the cell at ($1, $2) did not open at the first click;$(windows_report)"
        xdotool windowfocus --sync "$panel_window" || true
        click_panel "$1" "$2"
    fi
    if wait_for 15 more_windows_than "$windows_before"; then
        xdotool key Down Return
        wait_for 15 at_most_windows "$windows_before" || true
    else
        fail "the list of the cell at ($1, $2) did not open;$(windows_report)"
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
    # Off the buttons and cells: a tooltip drawn over the table would count as a change.
    xdotool mousemove $((panel_x + 30)) $((panel_y + 300))
    sleep 0.5
    import -window root -crop "$((2 * layout_firstCell_w))x230+$((panel_x + layout_firstCell_x + layout_firstCell_w))+$((panel_y + 262))" +repage "$1"
}

# The notice line under the preset buttons.
notice_shot() {
    import -window root -crop "452x30+$((panel_x + 74))+$((panel_y + 555))" +repage "$1"
}
# shellcheck disable=SC2317 # called through wait_for
notice_shown() {
    notice_shot "$run/notice.png"
    [ "$(differing "$run/no-notice.png" "$run/notice.png")" != "0" ]
}
# The key works once what earlier sessions left is read, which the notice tells, as it tells a user.
await_offer() {
    wait_for 30 notice_shown || fail "no notice offered the kept work"
}

mappings_in() {
    grep -o 'Ch="[0-9]*" CC="[0-9]*"' "$1" | tr -dc '0-9 \n'
}

# 1. Edits on a fresh start, then the process is killed without warning.
start_editor
notice_shot "$run/no-notice.png"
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
recovery=$(kept_files)
if [ "$(echo "$recovery" | wc -w)" -eq 1 ] && [ -s "$recovery" ]; then
    cp "$recovery" "$run/kept.xml"
    pass "the kept work was written within 2.5 s of the edits ($(mappings_in "$recovery" | wc -l) mappings)"
else
    fail "no kept work in $kept 2.5 s after the edits"
    exit 1
fi

# 2. A new start offers them; the key brings them back.
start_editor
table_shot "$run/fresh.png"
await_offer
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
if wait_for 5 no_kept_files; then
    pass "the kept work is gone once the presets are saved"
else
    fail "the kept work is still there after the save: $(kept_files)"
fi
kill -TERM "$editor_pid" 2>/dev/null || true
wait "$editor_pid" 2>/dev/null || true
editor_pid=""

# A clean quit, as the window system's close would make it.
quit_editor() {
    kill -INT "$editor_pid" 2>/dev/null || true
    wait "$editor_pid" 2>/dev/null || true
    editor_pid=""
}

# The mappings of one preset of a preset file, e.g. `preset_in file 5`.
preset_in() { sed -n "/<PRESET$2>/,/<\/PRESET$2>/p" "$1" | mappings_in /dev/stdin; }

# PresetDumps for presets 3, 5 and 9 (index 2, 4, 8): channel 16 - index, CC 100 + button.
bytes() {
    local byte
    for byte in "$@"; do printf '%b' "\\x$(printf %02x "$byte")"; done
}
{
    for index in 2 4 8; do
        bytes 0xf0 0x64 0x01 0x00 "$index"
        for button in 1 2 3 4 5 6 7 8 9 10; do bytes $((16 - index)) $((100 + button)); done
        bytes 0xf7
    done
} >"$run/partial.syx"
cp tests/fixtures/presets-reordered.xml "$run/full.xml"

# 4. A paste (preset 3's values over preset 1), a .syx of presets 3, 5 and 9 over that, kill -9.
start_editor
click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
keys ctrl+c
click_panel "$(preset_button_x 1)" "$(preset_button_y 1)"
keys ctrl+v
keys ctrl+o
type_into_file_dialog '^Load a file...$' partial.syx || fail "the load dialog did not open"
sleep 2.5
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null || true
editor_pid=""

# A session that ignores the offer, loads a whole file and quits.
start_editor
keys ctrl+o
type_into_file_dialog '^Load a file...$' full.xml || fail "the load dialog did not open"
sleep 2
quit_editor

# The next one brings the work back: the paste and the partial .syx.
start_editor
await_offer
click_panel "$(preset_button_x 1)" "$(preset_button_y 1)"
keys ctrl+shift+o
keys ctrl+s
type_into_file_dialog '^Save to file...$' after-ignored.xml || fail "the save dialog did not open"
expected_paste=$(for button in 1 2 3 4 5 6 7 8 9 10; do echo "3 $button"; done)
expected_syx=$(for button in 1 2 3 4 5 6 7 8 9 10; do echo "12 $((100 + button))"; done)
if wait_for 15 file_not_empty "$run/after-ignored.xml" &&
    [ "$(preset_in "$run/after-ignored.xml" 1)" = "$expected_paste" ] &&
    [ "$(preset_in "$run/after-ignored.xml" 5)" = "$expected_syx" ]; then
    pass "a paste under a partial .syx, killed, then ignored by a session that loaded a file and quit, comes back"
else
    fail "the paste and the partial .syx did not come back (preset 1: $(preset_in "$run/after-ignored.xml" 1 | head -2 | tr '\n' ' '), preset 5: $(preset_in "$run/after-ignored.xml" 5 | head -2 | tr '\n' ' '))"
fi
quit_editor

# 5. Two editors at once, on a fresh folder.
rm -rf "$kept"
start_editor
first_editor_pid=$editor_pid
click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
next_value "$(cell_x 3)" "$(cell_y 2)" # CC of button 3
wait_for 10 at_most_windows "$windows_before" || xdotool key Escape
table_shot "$run/first-edited.png"
wait_for 5 has_kept_files || fail "the first editor kept nothing"
first_file=$(kept_files)
first_sum=$(md5sum <"$first_file")

start_editor
table_shot "$run/second-start.png"
click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
# shellcheck disable=SC2317 # called through wait_for
second_shows_preset_3() {
    table_shot "$run/second-before.png"
    [ "$(differing "$run/second-start.png" "$run/second-before.png")" != "0" ]
}
wait_for 15 second_shows_preset_3 || fail "the second editor did not show preset 3"
keys ctrl+shift+o
# Whatever the key brought back would be drawn by now.
sleep 2
table_shot "$run/second-after.png"
if [ "$(differing "$run/second-before.png" "$run/second-after.png")" = "0" ] &&
    [ "$(differing "$run/second-before.png" "$run/first-edited.png")" != "0" ]; then
    pass "a second editor offers nothing of the first one's live work"
else
    fail "the second editor brought something back while the first one runs"
fi
keys ctrl+o
type_into_file_dialog '^Load a file...$' full.xml || fail "the load dialog did not open"
keys ctrl+s
type_into_file_dialog '^Save to file...$' second.xml || fail "the save dialog did not open"
wait_for 15 file_not_empty "$run/second.xml" || fail "the second editor saved nothing"
quit_editor
if [ -f "$first_file" ] && [ "$(md5sum <"$first_file")" = "$first_sum" ]; then
    pass "the second editor's load, save and quit left the first one's file as it was"
else
    fail "the first editor's file changed or went while it ran"
fi

editor_pid=$first_editor_pid first_editor_pid=""
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null || true
editor_pid=""
# A new start whose restore key brings back preset 3 as $run/$1-edited.png shows it: passes with
# $2, fails with $3.
# shellcheck disable=SC2317 # called through wait_for
restored_as() {
    table_shot "$run/$1-restored.png"
    [ "$(differing "$run/$1-edited.png" "$run/$1-restored.png")" = "0" ]
}
expect_restored() {
    start_editor
    await_offer
    click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
    keys ctrl+shift+o
    if wait_for 15 restored_as "$1"; then pass "$2"; else fail "$3"; fi
    quit_editor
}
expect_restored first "the first editor's work, killed after the second one quit, comes back" \
    "the first editor's work did not come back"

# 6. A kept file nested 300,000 deep, left by an editor that ended: the editor starts, stays up,
#    and the file is set aside.
rm -rf "$kept"
mkdir -p "$kept"
awk 'BEGIN { printf "<KEPT_WORK>"; for (i = 0; i < 300000; i++) printf "<a>"
            for (i = 0; i < 300000; i++) printf "</a>"; printf "</KEPT_WORK>" }' >"$kept/nested.xml"
start_editor
sleep 5
if kill -0 "$editor_pid" 2>/dev/null && [ -f "$kept/nested.xml.damaged" ] && [ ! -e "$kept/nested.xml" ]; then
    pass "a kept file nested 300,000 deep is set aside and the editor stays up"
else
    fail "the editor with a kept file nested 300,000 deep: $(kill -0 "$editor_pid" 2>/dev/null && echo up || echo gone), $(ls "$kept")"
fi
quit_editor

# The rest needs small disks of its own: root mounts them (the test command runs as root).
mount_tmpfs() {
    mkdir -p "$2"
    mount -t tmpfs -o "$1" tmpfs "$2" && mounts=("$2" "${mounts[@]}")
}
unmount() {
    umount "$1" || return 1
    local mount left=()
    for mount in "${mounts[@]}"; do [ "$mount" = "$1" ] || left+=("$mount"); done
    mounts=("${left[@]}")
}
if ! mount_tmpfs size=256k "$run/full"; then
    if [ "$(id -u)" -eq 0 ]; then
        fail "root could not mount a tmpfs"
    else
        echo "skipped: the full disk and read-only folder parts need root to mount a tmpfs"
    fi
    echo "recovery test: $failures failed"
    [ "$failures" -eq 0 ]
    exit
fi

# 7. A save over a preset file on a disk with no space left: a box, and the old file whole.
cp tests/fixtures/presets-reordered.xml "$run/full/presets.xml"
old_sum=$(md5sum <"$run/full/presets.xml")
dd if=/dev/zero of="$run/full/filler" bs=1k 2>/dev/null || true
start_editor
keys ctrl+s
type_into_file_dialog '^Save to file...$' full/presets.xml || fail "the save dialog did not open"
wait_for 15 window_named '^File already exists$' && xdotool key Return
if wait_for 15 window_named '^error saving file!$'; then
    pass "a save to a full disk shows a box"
else
    fail "no box for a save to a full disk;$(windows_report)"
fi
if [ "$(md5sum <"$run/full/presets.xml")" = "$old_sum" ] && [ "$(find "$run/full" -type f | wc -l)" -eq 2 ]; then
    pass "the old file is whole after the failed save, and no temporary is left"
else
    fail "after the failed save: $(ls -a "$run/full")"
fi
quit_editor
unmount "$run/full"

# 8. Kept work on a disk that fills up: a session keeps work and is killed, the disk fills, the
#    next session cannot keep its own work and says so, the work of the first is still there when
#    there is space again.
mount_tmpfs size=512k "$XDG_DATA_HOME"
start_editor
click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
next_value "$(cell_x 3)" "$(cell_y 4)" # CC of button 5
wait_for 10 at_most_windows "$windows_before" || xdotool key Escape
table_shot "$run/full-edited.png"
wait_for 5 has_kept_files || fail "nothing kept before the disk filled"
kill -9 "$editor_pid"
wait "$editor_pid" 2>/dev/null || true
editor_pid=""
first_kept=$(kept_files)
cp "$first_kept" "$run/first-kept.xml"
dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=1k 2>/dev/null || true

start_editor
await_offer
# The offer goes at the first click; what stays is the warning.
click_panel 30 300
if wait_for 10 notice_shown; then
    pass "with the disk full the panel says the work is not being kept"
else
    fail "nothing on the panel says the work cannot be kept on a full disk"
fi
keys ctrl+c
click_panel "$(preset_button_x 1)" "$(preset_button_y 1)"
keys ctrl+v
sleep 2
quit_editor
if [ -f "$first_kept" ]; then
    pass "the first session's kept file is still there after the second could not write its own"
else
    fail "the first session's kept file went while the disk was full"
fi

rm -f "$XDG_DATA_HOME/filler"
expect_restored full "the work kept before the disk filled comes back once there is space" \
    "the work kept before the disk filled did not come back"

# 9. The drop: the kept files go to the trash, where a look finds them.
start_editor
await_offer
keys ctrl+shift+d
trash=$XDG_DATA_HOME/Trash
if wait_for 10 no_kept_files && [ -n "$(find "$trash/files" -name '*.xml' 2>/dev/null)" ] &&
    [ -n "$(find "$trash/info" -name '*.xml.trashinfo' 2>/dev/null)" ]; then
    pass "the drop moved the kept files to the trash ($(find "$trash/files" -name '*.xml' | wc -l) file)"
else
    fail "after the drop: kept $(kept_files), trash $(find "$trash" 2>/dev/null | tr '\n' ' ')"
fi
if [ "$(cat "$trash"/files/*.xml | mappings_in /dev/stdin)" = "$(mappings_in "$run/first-kept.xml")" ]; then
    pass "the trash holds the dropped presets"
else
    fail "the dropped presets are not in the trash"
fi
quit_editor

# 10. A kept-work folder that cannot be written: the panel says so, until it can be again.
rm -rf "$kept"
mkdir -p "$kept"
mount_tmpfs ro,size=64k "$kept"
start_editor
if wait_for 10 notice_shown; then
    pass "a read-only kept-work folder is told on the panel"
else
    fail "nothing tells that the kept-work folder is read-only"
fi
unmount "$kept"
# The keeper tries again every few seconds.
# shellcheck disable=SC2317 # called through wait_for
notice_gone() { ! notice_shown; }
if wait_for 15 notice_gone; then
    pass "the warning goes once the folder can be written again"
else
    fail "the warning stayed after the folder could be written again"
fi
quit_editor
unmount "$XDG_DATA_HOME"

echo "recovery test: $failures failed"
[ "$failures" -eq 0 ]
