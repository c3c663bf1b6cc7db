#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers shared by the scripts that drive the editor (sourced, not run): results, waits, the
# virtual display, the panel's window and its pixels. Coordinates and colours come from
# src/app/PanelLayout.h through tools/panel-layout.sh, as layout_* variables.
# shellcheck disable=SC2034,SC2154 # variables set here are the sourcing script's; layout_* come from the eval at the end

lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# shellcheck source=tools/virtual-display.sh
. "$lib_root/tools/virtual-display.sh"

# --- results ---------------------------------------------------------------------------------
passes=0
failures=0
# With result_clock set, each result line starts with the script's seconds so far.
pass() {
    echo "${result_clock:+$SECONDS s }ok: $*"
    passes=$((passes + 1))
}
fail() {
    echo "${result_clock:+$SECONDS s }FAIL: $*"
    failures=$((failures + 1))
}

# --- waits -----------------------------------------------------------------------------------
# Called between two tries of a wait; a script may set it (the ALSA lane twitches the pointer).
wait_tick=:

# Waits at most $1 seconds for the command after it (a function or a program, with its
# arguments) to succeed; its output is dropped.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        $wait_tick
        sleep 0.1
    done
}

# Windows on the display, to tell when a pop-up or a dialog opens or closes.
visible_windows() {
    local ids=""
    # A window destroyed while xdotool looks at it (an editor that just quit) ends xdotool with an
    # X error: look again.
    for _ in 1 2 3 4 5; do
        ids=$(xdotool search --onlyvisible --name '' 2>/dev/null) && break
        sleep 0.1
    done
    printf '%s' "$ids" | grep -c . || true
}
# What is on the screen, for a failure's report: each window's id, process, name and place, and
# the one with the keyboard.
windows_report() {
    local id
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        printf ' [%s pid %s "%s" %s]' "$id" "$(xdotool getwindowpid "$id" 2>/dev/null)" \
            "$(xdotool getwindowname "$id" 2>/dev/null)" \
            "$(xdotool getwindowgeometry "$id" 2>/dev/null | tail -n +2 | tr -s ' \n' ' ')"
    done
    printf ' focus: %s\n' "$(xdotool getwindowfocus 2>/dev/null)"
}
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
at_most_windows() { [ "$(visible_windows)" -le "$1" ]; }
window_named() { xdotool search --onlyvisible --name "$1"; }
no_window_named() { ! xdotool search --onlyvisible --name "$1"; }
file_not_empty() { [ -s "$1" ]; }
file_gone() { [ ! -e "$1" ]; }

# --- the virtual display ---------------------------------------------------------------------
# Runs the calling script again inside xvfb-run, once: `run_in_xvfb MARKER "$0" args...`, where
# MARKER names the environment variable that tells the second run from the first.
run_in_xvfb() {
    local marker=$1
    shift
    [ -z "${!marker:-}" ] || return 0
    exec env "$marker=1" xvfb-run -a -s "-screen 0 $xvfb_screen" "$@"
}

# Starts an X server of our own on the first free display from $1 and waits for it; sets DISPLAY
# and xvfb_pid. $2 is its log.
start_xvfb() {
    local display=$1
    while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    export DISPLAY=:$display
    Xvfb "$DISPLAY" -screen 0 "$xvfb_screen" -nolisten tcp >"$2" 2>&1 &
    xvfb_pid=$!
    wait_for 30 xdotool getdisplaygeometry
}

# --- the editor ------------------------------------------------------------------------------
# The editor built in folder $1 (build-tests when not given), as an absolute path; fails, saying
# so, when there is none.
find_editor() {
    local found
    found=$(find "${1:-build-tests}/Pentrix_MidiConfig_artefacts" -type f -name Pentrix_MidiConfig -perm -u+x | head -1)
    if [ -z "$found" ]; then
        echo "no Pentrix_MidiConfig under ${1:-build-tests}; build it first" >&2
        return 1
    fi
    realpath "$found"
}

# --- an editor of the script's own -------------------------------------------------------------
# For `trap clean_editor_run EXIT` in a script whose folder is $run: the editors ($editor_pid and a
# $first_editor_pid if there is one) are killed outright, as one waiting on a pipe would not hear a
# TERM, and waited for before the folder goes: one still quitting writes its kept work there, and
# rm -rf then fails on a folder that is not empty. Then Xvfb, and the folder unless KEEP_RUN is set.
clean_editor_run() {
    local pid
    for pid in ${editor_pid:-} ${first_editor_pid:-}; do
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${KEEP_RUN:-}" ] || rm -rf "$run" || true
}

# Starts $editor in $run, its output into $run/editor.log, and waits for its window to settle:
# editor_pid and panel_pid are its process. Ends the script with a failure if no window appears.
launch_editor() {
    (cd "$run" && exec "$editor") >>"$run/editor.log" 2>&1 &
    editor_pid=$!
    panel_pid=$editor_pid
    wait_for 60 panel_settled || {
        fail "the editor's window did not appear"
        exit 1
    }
}

# --- the panel -------------------------------------------------------------------------------
# The editor's window, 600x650 (with no window manager there is no frame around the panel): sets
# panel_x, panel_y and panel_window. With panel_pid set, that editor's window, when two are up.
find_panel() {
    local window WIDTH HEIGHT X Y SCREEN
    # --all: xdotool's search otherwise takes a window that meets any one condition, so with two
    # editors up the name alone matched the other editor's window too.
    for window in $(xdotool search --all --onlyvisible ${panel_pid:+--pid "$panel_pid"} --name '^Pentrix_MidiConfig$'); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        if [ "$WIDTH" -eq "$layout_panel_w" ] && [ "$HEIGHT" -eq "$layout_panel_h" ]; then
            panel_x=$X panel_y=$Y panel_window=$window
            return 0
        fi
    done
    return 1
}

# A rectangle's coordinate: `layout_of badge x` is layout_badge_x. centre_x and centre_y give a
# rectangle's centre, e.g. a command button's (save, requestPreset, ...).
layout_of() {
    local name="layout_$1_$2"
    echo "${!name}"
}
centre_x() { echo $(($(layout_of "$1" x) + $(layout_of "$1" w) / 2)); }
centre_y() { echo $(($(layout_of "$1" y) + $(layout_of "$1" h) / 2)); }

# Centres of preset button $1 (1 to 9) and of the table's cells in column $1 (1 to 3) or row $1
# (from 0), in panel coordinates.
preset_button_x() { echo $((layout_firstPresetButton_x + layout_firstPresetButton_w * ($1 - 1) + layout_firstPresetButton_w / 2)); }
preset_button_y() { echo $((layout_firstPresetButton_y + layout_firstPresetButton_h / 2)); }
cell_x() { echo $((layout_firstCell_x + layout_firstCell_w * ($1 - 1) + layout_firstCell_w / 2)); }
cell_y() { echo $((layout_firstCell_y + layout_firstCell_h * $1 + layout_firstCell_h / 2)); }

# Waits for the editor's file dialog titled $1 (a pattern) and types file name $2 into it; the
# dialog opens in the editor's working folder, with its name field and its button at the bottom.
type_into_file_dialog() {
    wait_for 15 window_named "$1" || return 1
    local dialog WIDTH HEIGHT X Y SCREEN
    dialog=$(xdotool search --onlyvisible --name "$1" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 63)) click 1
    xdotool type --delay 30 "$2"
    xdotool mousemove --window "$dialog" $((WIDTH - 55)) $((HEIGHT - 24)) click 1
    # A slow machine can lose the click on the button, and the dialog then stays over everything:
    # it is clicked once more where the dialog is now. A box it opened takes that click instead.
    if ! wait_for 10 no_window_named "$1"; then
        dialog=$(xdotool search --onlyvisible --name "$1" | head -1)
        [ -z "$dialog" ] || {
            eval "$(xdotool getwindowgeometry --shell "$dialog")"
            xdotool mousemove --window "$dialog" $((WIDTH - 55)) $((HEIGHT - 24)) click 1
        }
    fi
}

# --- pixels ----------------------------------------------------------------------------------
# The colour (RRGGBB) of a shot's pixel at panel point ($2, $3).
pixel() { convert "$1" -format "%[hex:p{$((panel_x + $2)),$((panel_y + $3))}]" info:; }

# Two colours (RRGGBB) within the panel's tolerance in every channel.
near() {
    local a=$1 b=$2 i
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        [ "${d#-}" -le "$layout_colourTolerance" ] || return 1
    done
}

# The whole display into $1.
shoot() { import -window root "$1"; }

# Shoots the display into $1 and wants colour $2 (a layout_ value) at every panel point after it
# ("x y" pairs).
shows_colour() {
    local shot=$1 colour=$2
    shift 2
    shoot "$shot" || return 1
    while [ $# -gt 0 ]; do
        near "$(pixel "$shot" "$1" "$2")" "$colour" || return 1
        shift 2
    done
}

# The panel's window once it stays where it is: a window can be mapped first and moved to its
# place after, and clicks and shots go by where it was found.
panel_settled() {
    find_panel || return 1
    local x=$panel_x y=$panel_y
    sleep 0.5
    find_panel && [ "$panel_x" = "$x" ] && [ "$panel_y" = "$y" ]
}

# The panel drawn, its badge included, at where its window is now: a window that is mapped can
# still move before its first paint, so it is looked for again at each try.
badge_drawn() {
    find_panel && shows_colour "$1" "$layout_inactiveRed" "$layout_badgeLeft_x" "$layout_badgeLeft_y"
}

# Named coordinates and colours of the panel.
eval "$("$lib_root/tools/panel-layout.sh")"
