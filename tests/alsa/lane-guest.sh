#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The ALSA lane's scenarios, run by tests/alsa-lane.sh inside its guest, chrooted into the host's
# root, with a real sequencer (see there for what each part checks).
#
# Usage: tests/alsa/lane-guest.sh --guest RUN_FOLDER   (RUN_FOLDER is writable and holds guest-env)
# shellcheck disable=SC2154 # layout_* come from tests/lib/common.sh
set -euo pipefail
# shellcheck source=tests/lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

readonly simPort="Pentrix Module (simulated)"


result_clock=1

# JUCE's X11 loop leaves events that Xlib queued while a paint was under way until the next event
# arrives; a slow machine (the emulated guest) paints slowly enough for clicks to land there. A
# user's hand never holds still, so while we wait for the editor the pointer twitches by a pixel.
nudge=0
twitch() {
    [ -n "${DISPLAY:-}" ] || return 0
    nudge=$((1 - nudge))
    xdotool mousemove_relative -- $((2 * nudge - 1)) 0 2>/dev/null || true
}

wait_tick=twitch

# Conditions to wait for: a log's lines matching a pattern, and its simulator messages.
log_has() { grep -q -- "$1" "$2"; }
log_count_at_least() { [ "$(grep -c -- "$1" "$2")" -ge "$3" ]; }

# The simulator's messages as "<- Name" / "-> Name", one a line.
messages_in() {
    awk '$2 == "<-" || $2 == "->" { print $2 " " $3 }' "$1"
}

messages_at_least() { [ "$(messages_in "$1" | wc -l)" -ge "$2" ]; }

# Waits until the log holds as many messages as expected, gives stragglers a moment, then wants
# exactly the expected ones in the expected order. Reports the ones added since the last call.
reported=0
expect_messages() {
    local log=$1 what=$2
    shift 2
    local expected actual
    expected=$(printf '%s\n' "$@")
    wait_for 15 messages_at_least "$log" $# || true
    sleep 0.3
    actual=$(messages_in "$log")
    if [ "$actual" = "$expected" ]; then
        local added
        added=$(echo "$expected" | tail -n +$((reported + 1)) | tr '\n' ',' | sed 's/,$//; s/,/, /g')
        pass "$what: ${added:-no further message}"
    else
        fail "$what: the simulator's log differs from the expected messages (< expected, > logged)"
        diff <(echo "$expected") <(echo "$actual") | sed 's/^/    /' || true
    fi
    reported=$#
}

# Bytes (hex, as logged) of the n-th message with this direction and name.
bytes_of() {
    local log=$1 direction=$2 name=$3 nth=$4
    awk -v d="$direction" -v n="$name" -v k="$nth" \
        '$2 == d && $3 == n && ++seen == k { $1 = $2 = $3 = ""; gsub(/^ +/, ""); print; exit }' "$log"
}

sim_pid=""
start_sim() {
    local log=$1
    shift
    "$SIM" "$@" >"$log" 2>&1 &
    sim_pid=$!
    reported=0
    wait_for 20 log_has ready "$log" || {
        fail "pentrix-module-sim did not start:"
        sed 's/^/    /' "$log"
        return 1
    }
}

stop_sim() {
    [ -n "$sim_pid" ] || return 0
    kill -TERM "$sim_pid" 2>/dev/null || true
    local status=0
    wait "$sim_pid" || status=$?
    sim_pid=""
    if grep -q 'stopped by SIGTERM' "$1" && [ "$status" -eq 0 ]; then
        pass "simulator stopped cleanly on SIGTERM"
    else
        fail "simulator did not stop cleanly (exit $status)"
    fi
}

# Index of a port in JUCE's list of inputs or outputs, as the editor fills its lists: $1 input or
# output, $2 the name (default the simulator's), $3 which of the ports of that name (default 1).
port_index() {
    "$PORT_CHECK" --list 2>/dev/null | awk -F '\t' -v kind="$1" -v name="${2:-$simPort}" -v nth="${3:-1}" \
        '$1 == kind { if ($2 == name && ++seen == nth) { print i; exit } i++ }'
}

# Panel coordinates to screen coordinates; the panel is the window's content.
click_panel() {
    xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1
}

# Opens a port list (inputList or outputList) and clicks item $2 (from 0) of its pop-up, which
# opens below the box and lists the ports in rows of 18 pixels after a border of 2.
choose_port() {
    local list=$1 index=$2 list_y
    list_y=$(layout_of "$list" y)
    click_panel "$(centre_x "$list")" "$(centre_y "$list")"
    if ! wait_for 15 more_windows_than "$windows_before"; then
        fail "the port list at y $list_y did not open"
        return 0
    fi
    click_panel 300 $((list_y + 22 + 18 * index + 9))
    # The pop-up closes after the click is handled; a click before then would land on it.
    if ! wait_for 15 at_most_windows "$windows_before"; then
        import -window root "$run/list-$list_y-not-closed-$SECONDS.png"
        fail "the port list at y $list_y did not close;$(windows_report)"
    fi
}

# Clicks "save to disk" and types a file name into the dialog.
save_presets() {
    click_panel "$(centre_x save)" "$(centre_y save)"
    type_into_file_dialog '^Save to file...$' "$1" || fail "the save dialog did not open"
}

# A preset file's mappings as "Ch CC", one a line, in document order.
mappings_in() {
    grep -o 'Ch="[0-9]*" CC="[0-9]*"' "$1" | tr -dc '0-9 \n'
}

# Share of the badge area drawn in a colour, in percent.
badge_share() {
    local shot=$1 colour=$2
    convert "$shot" -crop "${layout_badge_w}x${layout_badge_h}+$((panel_x + layout_badge_x))+$((panel_y + layout_badge_y))" \
        +repage -fill black +opaque "$colour" \
        -fill white -opaque "$colour" -format '%[fx:int(100*mean)]' info:
}

# Waits, at most 20 seconds, for the badge to be drawn mostly in a colour.
expect_badge() {
    local what=$1 colour=$2 shot="$run/$3" share deadline=$((SECONDS + 20))
    while :; do
        find_panel || true
        import -window root "$shot"
        share=$(badge_share "$shot" "$colour")
        if [ "$share" -ge 40 ] || [ "$SECONDS" -ge "$deadline" ]; then
            break
        fi
        twitch
    done
    if [ "$share" -ge 40 ]; then
        pass "badge is $what ($share% of it $colour)"
    else
        fail "badge is not $what: $share% of it $colour (see $shot)"
    fi
}

# alsa-port-check against a simulator started with --dump $3 (and --silent when $2 is 1); the
# simulator's log must then hold exactly the messages listed after those.
port_check() {
    local log=$run/$1 silent=$2 dump=$3
    shift 3
    local options=(--presets "$PRESETS" --dump "$dump") filter="*"
    if [ "$silent" = 1 ]; then
        options+=(--silent)
        filter="*Simulator*"
    fi
    start_sim "$log" "${options[@]}" || return 0
    if PENTRIX_SIM="$SIM" PENTRIX_SIM_PRESETS="$PRESETS" PENTRIX_SIM_SILENT=$silent PENTRIX_SIM_DUMP=$dump \
        "$PORT_CHECK" --gtest_color=no --gtest_filter="$filter"; then
        pass "alsa-port-check against pentrix-module-sim ${options[*]}"
    else
        fail "alsa-port-check against pentrix-module-sim ${options[*]}"
    fi
    stop_sim "$log"
    expect_messages "$log" "simulator's log" "$@"
}

lane_ports() {
    echo "=== a) JUCE's ports on the sequencer"
    port_check sim-ports.log 0 all "<- Probe" "-> ProbeReply" "<- RequestAllPresets" "-> AllPresetsDump" \
        "<- RequestPreset" "-> PresetDump" "<- ProbeAck" "<- AllPresetsAck" "<- PresetAck" "<- RequestPreset" \
        "-> PresetDump"
    port_check sim-silent.log 1 config "<- Probe" "<- RequestAllPresets" "-> ConfigDump" \
        "<- RequestPreset" "-> PresetDump" "<- ProbeAck" "<- AllPresetsAck" "<- PresetAck" "<- RequestPreset" \
        "-> PresetDump"
}

lane_editor() {
    echo "=== b) the editor under Xvfb, driven with xdotool"
    start_xvfb 7 "$run/xvfb.log" || {
        fail "Xvfb did not start"
        return 0
    }

    local log=$run/sim-editor.log
    start_sim "$log" --presets "$PRESETS" || return 0
    local input_index output_index
    input_index=$(port_index input)
    output_index=$(port_index output)
    echo "simulator's ports in the editor's lists: input $input_index, output $output_index"

    (cd "$run" && exec "$EDITOR_APP") >"$run/editor.log" 2>&1 &
    local editor_pid=$!
    wait_for 60 panel_settled || {
        fail "the editor's window did not appear"
        return 0
    }
    echo "editor's panel at ($panel_x, $panel_y)"
    windows_before=$(visible_windows)
    expect_badge "inactive (red)" "#$layout_inactiveRed" start.png

    # Input first, so that the one Probe, sent on choosing the output, finds the module's answer.
    choose_port inputList "$input_index"
    choose_port outputList "$output_index"
    local expected=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
        "<- AllPresetsAck")
    expect_messages "$log" "handshake after choosing both ports" "${expected[@]}"
    expect_badge "active (green)" "#$layout_activeGreen" connected.png

    click_panel "$(centre_x requestAllPresets)" "$(centre_y requestAllPresets)"
    expected+=("<- RequestAllPresets" "-> AllPresetsDump" "<- AllPresetsAck")
    expect_messages "$log" "request all presets" "${expected[@]}"

    click_panel "$(preset_button_x 3)" "$(preset_button_y 3)"
    click_panel "$(centre_x requestPreset)" "$(centre_y requestPreset)"
    expected+=("<- RequestPreset" "-> PresetDump" "<- PresetAck")
    expect_messages "$log" "request preset 3" "${expected[@]}"
    local request
    request=$(bytes_of "$log" "<-" RequestPreset 1)
    if [ "$request" = "f0 64 01 00 02 f7" ]; then
        pass "request preset names preset index 2: $request"
    else
        fail "request preset after choosing preset 3 sent '$request', not 'f0 64 01 00 02 f7'"
    fi

    click_panel "$(centre_x uploadPreset)" "$(centre_y uploadPreset)"
    expected+=("<- PresetDump")
    expect_messages "$log" "upload preset 3" "${expected[@]}"

    click_panel "$(centre_x uploadAllPresets)" "$(centre_y uploadAllPresets)"
    for _ in 1 2 3 4 5 6 7 8 9; do expected+=("<- PresetDump"); done
    expect_messages "$log" "upload all presets" "${expected[@]}"

    # What the editor sends back must be what the module sent it: the presets went into the store.
    local requested uploaded dump
    requested=$(bytes_of "$log" "->" PresetDump 1)
    uploaded=$(bytes_of "$log" "<-" PresetDump 1)
    if [ -n "$requested" ] && [ "$requested" = "$uploaded" ]; then
        pass "uploaded preset 3 is the one received: $uploaded"
    else
        fail "uploaded preset 3 differs from the one received: sent '$requested', got back '$uploaded'"
    fi

    dump=$(bytes_of "$log" "->" AllPresetsDump 1 | cut -d' ' -f5-184)
    local all="" indices="" i
    for i in 2 3 4 5 6 7 8 9 10; do
        uploaded=$(bytes_of "$log" "<-" PresetDump "$i")
        indices+=" $(echo "$uploaded" | cut -d' ' -f5)"
        all+=" $(echo "$uploaded" | cut -d' ' -f6-25)"
    done
    if [ -n "$dump" ] && [ "${all# }" = "$dump" ] && [ "$indices" = " 00 01 02 03 04 05 06 07 08" ]; then
        pass "upload all presets sends the nine presets received, indices$indices"
    else
        fail "upload all presets differs from the presets received: indices$indices, '${all# }' vs '$dump'"
    fi

    save_presets saved-presets.xml
    local saved=$run/saved-presets.xml
    if wait_for 15 file_not_empty "$saved" && [ "$(mappings_in "$saved")" = "$(mappings_in "$PRESETS")" ]; then
        pass "save to disk writes the presets received from the module ($(mappings_in "$saved" | wc -l) mappings)"
    else
        fail "save to disk: $saved does not hold the module's presets"
    fi
    expect_messages "$log" "nothing more sent" "${expected[@]}"

    # Undo after a handshake: an edit that a port change's handshake overwrote comes back with
    # Ctrl+Z, and Ctrl+U (upload preset) sends it.
    local through_index module_p1 edited_cc undone want
    through_index=$("$PORT_CHECK" --list 2>/dev/null |
        awk -F '\t' '$1 == "output" { if ($2 ~ /^Midi Through/) { print i; exit } i++ }')
    module_p1=$(bytes_of "$log" "->" AllPresetsDump 2 | cut -d' ' -f5-24)
    edited_cc=$(printf '%02x' $((16#$(echo "$module_p1" | cut -d' ' -f2) % 127 + 1)))
    click_panel "$(preset_button_x 1)" "$(preset_button_y 1)"
    click_panel "$(cell_x 3)" "$(cell_y 0)" # the CC cell of button 1: its list opens on the value shown
    if wait_for 15 more_windows_than "$windows_before"; then
        xdotool key Down Return
        wait_for 15 at_most_windows "$windows_before" || true
    else
        fail "the CC list of button 1 did not open"
    fi
    choose_port outputList "$through_index"
    # Midi Through never answers its Probe. Within 2 s of it the module's reply could be the answer
    # to either Probe, so the editor would rightly probe once more; this step is about undo.
    sleep 2.5
    choose_port outputList "$output_index"
    expected+=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
        "<- AllPresetsAck")
    expect_messages "$log" "a port change after an edit: the handshake replaces the presets" "${expected[@]}"
    # Without a window manager nobody hands the keyboard back from the closed list: a click on the
    # panel's background does, as a user's click would.
    click_panel 30 300
    xdotool key ctrl+z
    sleep 0.5
    xdotool key ctrl+u
    expected+=("<- PresetDump")
    expect_messages "$log" "Ctrl+Z, then Ctrl+U" "${expected[@]}"
    undone=$(bytes_of "$log" "<-" PresetDump 11 | cut -d' ' -f5-25)
    want="00 $(echo "$module_p1" | cut -d' ' -f1) $edited_cc $(echo "$module_p1" | cut -d' ' -f3-)"
    if [ "$undone" = "$want" ]; then
        pass "Ctrl+Z brought back the edit the handshake overwrote: uploaded $undone"
    else
        fail "after Ctrl+Z the upload sent '$undone', not the edited preset 1 '$want'"
    fi

    lane_syx "$log"
    stop_sim "$log"
    lane_ports_come_and_go
    lane_restarts
    lane_kept
    kill "$editor_pid" "$xvfb_pid" 2>/dev/null || true
    wait "$editor_pid" "$xvfb_pid" 2>/dev/null || true
}

# Milliseconds since the epoch.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Number of inputs and outputs named $1, and whether there are at least $2.
ports_named() {
    "$PORT_CHECK" --list 2>/dev/null | awk -F '\t' -v name="$1" '$2 == name' | wc -l
}
ports_at_least() { [ "$(ports_named "$1")" -ge "$2" ]; }

# Waits until $1 inputs and outputs named $2 exist, and for the editor, which looks twice a
# second, to list them.
wait_for_ports() {
    wait_for 20 ports_at_least "$2" $((2 * $1)) || true
    sleep 3
}

# The editor from b), still running, while simulators come and go; its chosen simulator has gone.
lane_ports_come_and_go() {
    echo "=== c) ports that come and go"
    local twin="Pentrix Twin" first=$run/twin-first.log second=$run/twin-second.log first_pid
    start_sim "$first" --name "$twin" --presets "$PRESETS" || return 0
    first_pid=$sim_pid
    start_sim "$second" --name "$twin" --presets "$PRESETS" || return 0
    wait_for_ports 2 "$twin"
    local clients
    clients=$(aconnect -l | grep -c "client [0-9]*: 'pentrix-module-sim'" || true)
    if [ "$clients" -eq 2 ]; then
        pass "the two simulators are listed as MIDI clients 'pentrix-module-sim'"
    else
        fail "$clients MIDI clients named 'pentrix-module-sim', not 2:"
        aconnect -l | sed 's/^/    /'
    fi

    # The second of two ports of one name, chosen as a user would: "Pentrix Twin (2)".
    choose_port inputList "$(port_index input "$twin" 2)"
    choose_port outputList "$(port_index output "$twin" 2)"
    local handshake=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
        "<- AllPresetsAck")
    expect_messages "$second" "the second of two simulators of one name is chosen" "${handshake[@]}"
    expect_badge "active (green) with the second twin" "#$layout_activeGreen" twin-connected.png
    click_panel "$(centre_x requestAllPresets)" "$(centre_y requestAllPresets)"
    expect_messages "$second" "request all presets reaches the second twin" "${handshake[@]}" \
        "<- RequestAllPresets" "-> AllPresetsDump" "<- AllPresetsAck"
    expect_messages "$first" "nothing reaches the first twin"

    # Stopped while connected: the badge turns inactive within 2 s, timed from the signal to the
    # start of the screenshot that shows it (taking one is slow here).
    local stopped shot=$run/twin-stopped.png share elapsed taken
    stopped=$(now_ms)
    stop_sim "$second"
    while :; do
        taken=$(now_ms)
        import -window root "$shot"
        elapsed=$((taken - stopped))
        share=$(badge_share "$shot" "#$layout_inactiveRed")
        if [ "$share" -ge 40 ] || [ "$elapsed" -ge 10000 ]; then
            break
        fi
    done
    if [ "$share" -ge 40 ] && [ "$elapsed" -le 2000 ]; then
        pass "badge inactive (red) ${elapsed} ms after the chosen simulator stopped"
    else
        fail "badge after the chosen simulator stopped: $share% red after ${elapsed} ms (see $shot)"
    fi

    # Restarted: the editor takes its ports again, with one Probe.
    local again=$run/twin-restarted.log
    start_sim "$again" --name "$twin" --presets "$PRESETS" || return 0
    expect_messages "$again" "the restarted simulator is taken again with one Probe" "${handshake[@]}"
    expect_badge "active (green) after the restart" "#$layout_activeGreen" twin-restarted.png
    expect_messages "$first" "still nothing reaches the first twin"
    stop_sim "$again"
    sim_pid=$first_pid
    stop_sim "$first"
    sleep 3

    # The output list stepped through with the keyboard while a simulator sends ProbeReplies
    # without pause: every step closes one port and opens another while replies arrive.
    local flood=$run/sim-flood.log name="Pentrix Flood"
    start_sim "$flood" --name "$name" --announce 100 --presets "$PRESETS" || return 0
    wait_for_ports 1 "$name"
    choose_port inputList "$(port_index input "$name")"
    local output
    output=$(port_index output "$name")
    choose_port outputList "$output"
    # Each step opens the list (Return), moves (an arrow) and chooses (Return): an arrow on the
    # closed list changes no port.
    local keys=() _
    for _ in $(seq 40); do
        if [ "$output" -gt 0 ]; then keys+=(Return Up Return Return Down Return); else keys+=(Return Down Return Return Up Return); fi
    done
    # The list keeps the keyboard focus it took with the click; the window gets the X focus back
    # from the closed pop-up, as a window manager would give it.
    xdotool windowfocus --sync "$panel_window"
    xdotool key --delay 100 "${keys[@]}"
    local probes
    if wait_for 30 log_count_at_least '<- Probe ' "$flood" 2; then
        probes=$(grep -c '<- Probe ' "$flood")
        pass "output list switched $((${#keys[@]} / 3)) times with the keyboard (open, arrow, Return) under a stream of ProbeReplies ($probes Probes reached the simulator)"
    else
        import -window root "$run/keyboard-steps.png"
        fail "the keyboard did not step through the output list (see $flood, $run/keyboard-steps.png)"
    fi

    click_panel "$(preset_button_x 5)" "$(preset_button_y 5)"
    click_panel "$(centre_x requestPreset)" "$(centre_y requestPreset)"
    if wait_for 60 log_has '<- RequestPreset' "$flood"; then
        pass "the editor still answers a click: $(bytes_of "$flood" "<-" RequestPreset 1)"
    else
        fail "the editor did not react to a click after the keyboard steps (see $flood, $run/editor.log)"
    fi
    stop_sim "$flood"
}

guest_main() {
    run=$1
    # shellcheck source=/dev/null
    . "$run/guest-env"
    # shellcheck source=tests/alsa/lane-restarts.sh
    . "$(dirname "${BASH_SOURCE[0]}")/lane-restarts.sh"
    # shellcheck source=tests/alsa/lane-syx.sh
    . "$(dirname "${BASH_SOURCE[0]}")/lane-syx.sh"
    # shellcheck source=tests/alsa/lane-kept.sh
    . "$(dirname "${BASH_SOURCE[0]}")/lane-kept.sh"
    # shellcheck source=tests/alsa/lane-link.sh
    . "$(dirname "${BASH_SOURCE[0]}")/lane-link.sh"
    # shellcheck source=tests/alsa/lane-kernel.sh
    . "$(dirname "${BASH_SOURCE[0]}")/lane-kernel.sh"
    export HOME=/tmp
    cd /tmp

    echo "=== the guest's sequencer"
    aconnect -l | sed 's/^/    /'
    lane_ports
    lane_kernel
    lane_link
    lane_editor
    if [ "$LANE_WINDOWS" = 0 ]; then
        echo "=== e) the Windows build's MIDI: left out (PENTRIX_LANE_WINDOWS=0)"
    else
        # shellcheck source=tests/alsa/lane-windows.sh
        . "$(dirname "${BASH_SOURCE[0]}")/lane-windows.sh"
        lane_windows
    fi

    echo "$passes passed, $failures failed" >"$run/result"
    [ "$failures" -eq 0 ]
    exit
}

if [ "${1:-}" = "--guest" ]; then
    guest_main "$2"
fi
