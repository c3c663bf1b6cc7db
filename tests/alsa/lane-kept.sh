# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154,SC2034 # run, the layout and the helpers are tests/alsa/lane-guest.sh's; panel_pid is tests/lib/common.sh's
# Sourced by tests/alsa/lane-guest.sh in the guest; uses its helpers and its display.
#   f) kept work: an edit that the restarted module's dump replaced, then a quit; at the next start
#      Ctrl+Shift+O brings the edit back and "upload all presets" sends it. A second editor of its
#      own data folder, beside the one of b) to d), on a simulator of its own name.

readonly keptPort="Pentrix Kept"
readonly keptHandshake=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
    "<- AllPresetsAck")

kept_editor_pid=""
# Starts the editor on the kept-work folder and connects it to the simulator of that name.
start_kept_editor() {
    (cd "$run" && PENTRIX_DATA_HOME=$run/kept-data exec "$EDITOR_APP") >>"$run/kept-editor.log" 2>&1 &
    kept_editor_pid=$!
    panel_pid=$kept_editor_pid
    wait_for 60 panel_settled || {
        fail "the kept-work editor's window did not appear"
        return 1
    }
    # The window of b) to d) is still up at the same place, and clicks go to the one on top. Without
    # a window manager nothing gives the new window the keyboard either, and a list of a program
    # that never had it closes as soon as it opens: both are done as a window manager would.
    if [ "$(xdotool getwindowpid "$panel_window" 2>/dev/null)" != "$kept_editor_pid" ]; then
        fail "the window found is not the kept-work editor's (pid $kept_editor_pid):$(windows_report)"
        kill "$kept_editor_pid" 2>/dev/null || true
        return 1
    fi
    xdotool windowraise "$panel_window"
    xdotool windowfocus --sync "$panel_window" || true
    windows_before=$(visible_windows)
    echo "kept-work editor's panel at ($panel_x, $panel_y), window $panel_window"
    expect_badge "inactive (red) at the kept-work editor's start" "#$layout_inactiveRed" kept-start.png
    wait_for 20 ports_at_least "$keptPort" 2 || true
    choose_port inputList "$(port_index input "$keptPort")"
    choose_port outputList "$(port_index output "$keptPort")"
}

# Panel point of preset $1's change mark, the dot of a preset that differs from the module's.
mark_x() { echo $((layout_firstPresetButton_x + layout_firstPresetButton_w * ($1 - 1) + layout_changedMarkArea_x + layout_changedMarkArea_w / 2)); }
mark_y() { echo $((layout_firstPresetButton_y + layout_changedMarkArea_y + layout_changedMarkArea_h / 2)); }
mark_shown() { shows_colour "$run/kept-mark.png" "$layout_changedMarkColour" "$(mark_x 1)" "$(mark_y 1)"; }
mark_gone() { ! mark_shown; }
kept_holds_cc() { grep -qs "CC=\"$((16#$1))\"" "$run"/kept-data/pentrix-midiconfig/kept/*.xml; }

# An upload to a module that is stopped (SIGSTOP) and then restarted, as a module reset between the
# send and the next look: the upload is never counted as held, the restarted module's dump shows
# its own values, and the kept edit stays kept.
lane_kept_stopped_upload() {
    local log=$1 edited_cc=$2 third=$run/kept-third.log
    kill -STOP "$sim_pid"
    xdotool key ctrl+shift+u
    sleep 1
    if wait_for 5 mark_shown; then
        pass "the dot stays after an upload to a stopped module"
    else
        fail "the dot went after an upload to a stopped module"
    fi
    kill -KILL "$sim_pid" 2>/dev/null || true
    kill -CONT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
    start_sim "$third" --name "$keptPort" --presets "$PRESETS" || return 0
    expect_messages "$third" "the restarted module's handshake" "${keptHandshake[@]}"
    if wait_for 10 mark_gone; then
        pass "the restarted module's dump is what the table shows: no dot"
    else
        fail "the dot is still there after the restarted module's dump"
    fi
    if wait_for 5 kept_holds_cc "$edited_cc"; then
        pass "the uploaded edit is still kept after the module lost it"
    else
        fail "the kept work lost the edit (CC $((16#$edited_cc))) that the stopped module never got: $(ls "$run"/kept-data/pentrix-midiconfig/kept/ 2>&1)"
    fi
    stop_sim "$third"
}

lane_kept() {
    echo "=== f) kept work across a dump that replaced it and a quit"
    local first=$run/kept-first.log second=$run/kept-second.log
    start_sim "$first" --name "$keptPort" --presets "$PRESETS" || return 0
    start_kept_editor || return 0
    expect_messages "$first" "the kept-work editor's handshake" "${keptHandshake[@]}"

    # An edit of preset 1's button 1, never saved nor uploaded.
    local module_p1 edited_cc
    module_p1=$(bytes_of "$first" "->" AllPresetsDump 1 | cut -d' ' -f5-24)
    # Without the module's dump there is nothing to edit; the steps after this one still run.
    if [ -z "$module_p1" ]; then
        stop_sim "$first"
        kill "$kept_editor_pid" 2>/dev/null || true
        wait "$kept_editor_pid" 2>/dev/null || true
        panel_pid=""
        return 0
    fi
    edited_cc=$(printf '%02x' $((16#$(echo "$module_p1" | cut -d' ' -f2) % 127 + 1)))
    click_panel "$(preset_button_x 1)" "$(preset_button_y 1)"
    click_panel "$(cell_x 3)" "$(cell_y 0)"
    if wait_for 15 more_windows_than "$windows_before"; then
        xdotool key Down Return
        wait_for 15 at_most_windows "$windows_before" || true
    else
        fail "the CC list of button 1 did not open"
    fi
    sleep 2

    # The module restarts: the editor takes it back, and its dump replaces the edit. Then a quit.
    stop_sim "$first"
    start_sim "$second" --name "$keptPort" --presets "$PRESETS" || return 0
    expect_messages "$second" "the restarted module's dump replaces the edit" "${keptHandshake[@]}"
    kill -INT "$kept_editor_pid" 2>/dev/null || true
    wait "$kept_editor_pid" 2>/dev/null || true

    # The next start: the key brings the edit back as it was before the dump, and Ctrl+Shift+U
    # sends it.
    start_kept_editor || return 0
    expect_messages "$second" "the next start's handshake" "${keptHandshake[@]}" "${keptHandshake[@]}"
    click_panel 30 300
    xdotool key ctrl+shift+o
    sleep 0.5
    xdotool key ctrl+shift+u
    local expected=("${keptHandshake[@]}" "${keptHandshake[@]}")
    for _ in 1 2 3 4 5 6 7 8 9; do expected+=("<- PresetDump"); done
    expect_messages "$second" "Ctrl+Shift+O, then Ctrl+Shift+U" "${expected[@]}"
    local sent want
    sent=$(bytes_of "$second" "<-" PresetDump 1 | cut -d' ' -f5-25)
    want="00 $(echo "$module_p1" | cut -d' ' -f1) $edited_cc $(echo "$module_p1" | cut -d' ' -f3-)"
    if [ "$sent" = "$want" ]; then
        pass "the kept edit came back after the dump and the quit, and was uploaded: $sent"
    else
        fail "after Ctrl+Shift+O the upload sent '$sent', not the edited preset 1 '$want'"
    fi

    lane_kept_stopped_upload "$second" "$edited_cc"

    kill "$kept_editor_pid" 2>/dev/null || true
    wait "$kept_editor_pid" 2>/dev/null || true
    panel_pid=""
}
