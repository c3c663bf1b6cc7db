#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The MIDI code on a real ALSA sequencer. Machines without a MIDI service of their own boot a
# Debian kernel in qemu that has one; the guest mounts this machine's root read-only, chroots into
# it and runs our own binaries there:
#   a) alsa-port-check: JUCE's ports through "Midi Through" and against pentrix-module-sim;
#   b) the editor under Xvfb, driven with xdotool like a user, against pentrix-module-sim;
#   c) the same editor while simulators come and go: two of one name, one stopped and restarted,
#      and the output list stepped through with the keyboard under a stream of ProbeReplies;
#   d) the same editor while the simulator restarts under its identifiers (tests/alsa/lane-restarts.sh);
#   e) the Windows build's MIDI under wine against pentrix-module-sim (tests/alsa/lane-windows.sh).
# Every message the simulator sees is checked, in order; the badge and the saved file too.
#
# Usage: tests/alsa-lane.sh [BUILD_DIR]   (default build-tests; the targets are built there)
# Kernel and initramfs are cached in build-alsa-lane/.
set -euo pipefail

readonly simPort="Pentrix Module (simulated)"

# ---------------------------------------------------------------------------------------------
# Inside the guest, chrooted into this machine's root: $1 is the writable run folder.

guest_passes=0
guest_failures=0

pass() {
    echo "$SECONDS s ok: $*"
    guest_passes=$((guest_passes + 1))
}
fail() {
    echo "$SECONDS s FAIL: $*"
    guest_failures=$((guest_failures + 1))
}

# JUCE's X11 loop leaves events that Xlib queued while a paint was under way until the next event
# arrives; a slow machine (the emulated guest) paints slowly enough for clicks to land there. A
# user's hand never holds still, so while we wait for the editor the pointer twitches by a pixel.
nudge=0
twitch() {
    [ -n "${DISPLAY:-}" ] || return 0
    nudge=$((1 - nudge))
    xdotool mousemove_relative -- $((2 * nudge - 1)) 0 2>/dev/null || true
}

# Waits, at most $2 seconds, for a command to succeed.
wait_until() {
    local command=$1 deadline=$((SECONDS + $2))
    until eval "$command" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        twitch
        sleep 0.1
    done
}

# The simulator's messages as "<- Name" / "-> Name", one a line.
messages_in() {
    awk '$2 == "<-" || $2 == "->" { print $2 " " $3 }' "$1"
}

# Waits until the log holds as many messages as expected, gives stragglers a moment, then wants
# exactly the expected ones in the expected order. Reports the ones added since the last call.
reported=0
expect_messages() {
    local log=$1 what=$2
    shift 2
    local expected actual
    expected=$(printf '%s\n' "$@")
    wait_until "[ \$(messages_in '$log' | wc -l) -ge $# ]" 15 || true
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
    wait_until "grep -q 'ready' '$log'" 20 || {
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

# The editor's window, 600x650 (with no window manager there is no frame around the panel).
# shellcheck disable=SC2317 # called through wait_until
find_panel() {
    local window
    for window in $(xdotool search --onlyvisible --name '^Pentrix_MidiConfig$'); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        if [ "$WIDTH" -eq 600 ] && [ "$HEIGHT" -eq 650 ]; then
            panel_x=$X panel_y=$Y panel_window=$window
            return 0
        fi
    done
    return 1
}

# Panel coordinates to screen coordinates; the panel is the window's content.
click_panel() {
    xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1
}

# Opens a port list (x 259, width 265, height 20) and clicks item $2 (from 0) of its pop-up, which
# opens below the box and lists the ports in rows of 18 pixels after a border of 2.
choose_port() {
    local list_y=$1 index=$2
    click_panel 390 $((list_y + 10))
    if ! wait_until "[ \$(xdotool search --onlyvisible --name '' | wc -l) -gt $windows_before ]" 15; then
        fail "the port list at y $list_y did not open"
        return 0
    fi
    click_panel 300 $((list_y + 22 + 18 * index + 9))
    # The pop-up closes after the click is handled; a click before then would land on it.
    if ! wait_until "[ \$(xdotool search --onlyvisible --name '' | wc -l) -le $windows_before ]" 15; then
        fail "the port list at y $list_y did not close"
    fi
}

# Clicks "save to disk" and types a file name into the dialog, which opens in the editor's
# working folder; the name field and the Save button sit at the dialog's bottom.
save_presets() {
    click_panel 144 510
    wait_until "xdotool search --onlyvisible --name '^Save to file...\$'" 15 || {
        fail "the save dialog did not open"
        return 0
    }
    local dialog
    dialog=$(xdotool search --onlyvisible --name '^Save to file...$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 63)) click 1
    xdotool type --delay 30 "$1"
    xdotool mousemove --window "$dialog" $((WIDTH - 55)) $((HEIGHT - 24)) click 1
}

# A preset file's mappings as "Ch CC", one a line, in document order.
mappings_in() {
    grep -o 'Ch="[0-9]*" CC="[0-9]*"' "$1" | tr -dc '0-9 \n'
}

# Share of the badge area (364..525, 88..112) drawn in a colour, in percent.
badge_share() {
    local shot=$1 colour=$2
    convert "$shot" -crop 161x24+$((panel_x + 364))+$((panel_y + 88)) +repage -fill black +opaque "$colour" \
        -fill white -opaque "$colour" -format '%[fx:int(100*mean)]' info:
}

# Waits, at most 20 seconds, for the badge to be drawn mostly in a colour.
expect_badge() {
    local what=$1 colour=$2 shot="$run/$3" share deadline=$((SECONDS + 20))
    while :; do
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
    export DISPLAY=:7
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
    local xvfb_pid=$!
    wait_until "xdotool getdisplaygeometry" 30 || {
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
    wait_until find_panel 60 || {
        fail "the editor's window did not appear"
        return 0
    }
    echo "editor's panel at ($panel_x, $panel_y)"
    windows_before=$(xdotool search --onlyvisible --name '' | wc -l)
    expect_badge "inactive (red)" "#B92025" start.png

    # Input first, so that the one Probe, sent on choosing the output, finds the module's answer.
    choose_port 120 "$input_index"
    choose_port 150 "$output_index"
    local expected=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
        "<- AllPresetsAck")
    expect_messages "$log" "handshake after choosing both ports" "${expected[@]}"
    expect_badge "active (green)" "#0B9444" connected.png

    click_panel 456 510 # request all presets
    expected+=("<- RequestAllPresets" "-> AllPresetsDump" "<- AllPresetsAck")
    expect_messages "$log" "request all presets" "${expected[@]}"

    click_panel $((166 + 40 * 2 + 20)) 203 # preset button 3
    click_panel 300 510                    # request preset
    expected+=("<- RequestPreset" "-> PresetDump" "<- PresetAck")
    expect_messages "$log" "request preset 3" "${expected[@]}"
    local request
    request=$(bytes_of "$log" "<-" RequestPreset 1)
    if [ "$request" = "f0 64 01 00 02 f7" ]; then
        pass "request preset names preset index 2: $request"
    else
        fail "request preset after choosing preset 3 sent '$request', not 'f0 64 01 00 02 f7'"
    fi

    click_panel 300 535 # upload preset
    expected+=("<- PresetDump")
    expect_messages "$log" "upload preset 3" "${expected[@]}"

    click_panel 456 535 # upload all presets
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
    if wait_until "[ -s '$saved' ]" 15 && [ "$(mappings_in "$saved")" = "$(mappings_in "$PRESETS")" ]; then
        pass "save to disk writes the presets received from the module ($(mappings_in "$saved" | wc -l) mappings)"
    else
        fail "save to disk: $saved does not hold the module's presets"
    fi
    expect_messages "$log" "nothing more sent" "${expected[@]}"

    # Undo after a handshake: an edit that a port change's handshake overwrote comes back with
    # Ctrl+Z, and Ctrl+U (upload preset) sends it. Coordinates as in tests/support/PanelLayout.h.
    local through_index module_p1 edited_cc undone want
    through_index=$("$PORT_CHECK" --list 2>/dev/null |
        awk -F '\t' '$1 == "output" { if ($2 ~ /^Midi Through/) { print i; exit } i++ }')
    module_p1=$(bytes_of "$log" "->" AllPresetsDump 2 | cut -d' ' -f5-24)
    edited_cc=$(printf '%02x' $((16#$(echo "$module_p1" | cut -d' ' -f2) % 127 + 1)))
    click_panel $((166 + 20)) 203 # preset button 1
    click_panel 450 278           # the CC cell of button 1: its list opens on the value shown
    if wait_until "[ \$(xdotool search --onlyvisible --name '' | wc -l) -gt $windows_before ]" 15; then
        xdotool key Down Return
        wait_until "[ \$(xdotool search --onlyvisible --name '' | wc -l) -le $windows_before ]" 15 || true
    else
        fail "the CC list of button 1 did not open"
    fi
    choose_port 150 "$through_index"
    # Midi Through never answers its Probe. Within 2 s of it the module's reply could be the answer
    # to either Probe, so the editor would rightly probe once more; this step is about undo.
    sleep 2.5
    choose_port 150 "$output_index"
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
    kill "$editor_pid" "$xvfb_pid" 2>/dev/null || true
    wait "$editor_pid" "$xvfb_pid" 2>/dev/null || true
}

# Milliseconds since the epoch.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Number of inputs and outputs named $1.
# shellcheck disable=SC2317 # called through wait_until
ports_named() {
    "$PORT_CHECK" --list 2>/dev/null | awk -F '\t' -v name="$1" '$2 == name' | wc -l
}

# Waits until $1 inputs and outputs named $2 exist, and for the editor, which looks twice a
# second, to list them.
wait_for_ports() {
    wait_until "[ \$(ports_named '$2') -ge $((2 * $1)) ]" 20 || true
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
    choose_port 120 "$(port_index input "$twin" 2)"
    choose_port 150 "$(port_index output "$twin" 2)"
    local handshake=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
        "<- AllPresetsAck")
    expect_messages "$second" "the second of two simulators of one name is chosen" "${handshake[@]}"
    expect_badge "active (green) with the second twin" "#0B9444" twin-connected.png
    click_panel 456 510 # request all presets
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
        share=$(badge_share "$shot" "#B92025")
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
    expect_badge "active (green) after the restart" "#0B9444" twin-restarted.png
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
    choose_port 120 "$(port_index input "$name")"
    local output
    output=$(port_index output "$name")
    choose_port 150 "$output"
    local keys=() _
    for _ in $(seq 100); do
        if [ "$output" -gt 0 ]; then keys+=(Up Down); else keys+=(Down Up); fi
    done
    # The list keeps the keyboard focus it took with the click; the window gets the X focus back
    # from the closed pop-up, as a window manager would give it.
    xdotool windowfocus --sync "$panel_window"
    xdotool key --delay 50 "${keys[@]}"
    local probes
    if wait_until "[ \$(grep -c '<- Probe ' '$flood') -gt 1 ]" 30; then
        probes=$(grep -c '<- Probe ' "$flood")
        pass "output list stepped ${#keys[@]} times with the keyboard under a stream of ProbeReplies ($probes Probes reached the simulator)"
    else
        import -window root "$run/keyboard-steps.png"
        fail "the keyboard did not step through the output list (see $flood, $run/keyboard-steps.png)"
    fi

    click_panel $((166 + 40 * 4 + 20)) 203 # preset button 5
    click_panel 300 510                    # request preset
    if wait_until "grep -q '<- RequestPreset' '$flood'" 60; then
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
    . "$(dirname "${BASH_SOURCE[0]}")/alsa/lane-restarts.sh"
    # shellcheck source=tests/alsa/lane-syx.sh
    . "$(dirname "${BASH_SOURCE[0]}")/alsa/lane-syx.sh"
    export HOME=/tmp
    cd /tmp

    echo "=== the guest's sequencer"
    aconnect -l | sed 's/^/    /'
    lane_ports
    lane_editor
    # shellcheck source=tests/alsa/lane-windows.sh
    . "$(dirname "$0")/alsa/lane-windows.sh"
    lane_windows

    echo "$guest_passes passed, $guest_failures failed" >"$run/result"
    [ "$guest_failures" -eq 0 ]
    exit
}

if [ "${1:-}" = "--guest" ]; then
    guest_main "$2"
fi

# ---------------------------------------------------------------------------------------------
# On the host: install, build, prepare kernel and initramfs, boot.

cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${1:-build-tests}")
lane=$root/build-alsa-lane

tools/setup.sh qemu-system-x86 busybox-static alsa-utils cpio xdotool imagemagick wine wine64

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target Pentrix_MidiConfig pentrix-module-sim alsa-port-check
# The Windows check comes from the Windows build (PENTRIX_WINDOWS_BUILD, default build-windows).
windows_build=$(realpath -m "${PENTRIX_WINDOWS_BUILD:-$root/build-windows}")
tools/windows/build.sh "$windows_build" win-midi-check

artefact() {
    local found
    found=$(find "$build" -path "*/$1_artefacts/*" -name "$1" -type f -perm -u+x | head -1)
    [ -n "$found" ] || {
        echo "alsa-lane: $1 not found in $build" >&2
        exit 1
    }
    echo "$found"
}

# The kernel that Debian's linux-image-amd64 stands for at the moment.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -1
}
package=$(kernel_package)
if [ -z "$package" ]; then
    apt-get update -qq
    package=$(kernel_package)
fi
[ -n "$package" ] || {
    echo "alsa-lane: no kernel package found for linux-image-amd64" >&2
    exit 1
}

modules=(soundcore snd snd-timer snd-seq-device snd-seq snd-seq-dummy snd-rawmidi snd-seq-midi-event snd-seq-virmidi snd-virmidi
    virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci 9pnet 9pnet_virtio netfs fscache 9p)

# The guest's init: loads the modules, mounts this machine's root and the run folder, chroots
# into it and runs this script's guest part; its exit code leaves qemu through port 0xf4.
read -r -d '' init <<'INIT' || true
#!/bin/busybox sh
/bin/busybox --install -s /bin
exit_with() {
    printf "\\$(printf %o "$1")" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
    poweroff -f
}
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules/order); do
    insmod "/modules/$module.ko" || { echo "init: cannot load $module"; exit_with 99; }
done
[ -e /dev/snd/seq ] || { echo "init: no /dev/snd/seq"; exit_with 99; }
mkdir -p /host
options=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o "$options,ro,cache=loose" hostroot /host || exit_with 99
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mount -t devtmpfs dev /host/dev
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts devpts /host/dev/pts
ln -s /proc/self/fd /host/dev/fd
# A checkout inside one of the folders that get a tmpfs (CI may clone into /tmp) is kept aside
# and brought back over it.
case "$lane_root" in
    /tmp/* | /run/* | /dev/shm/*) keep=1 ;;
    *) keep=0 ;;
esac
if [ "$keep" = 1 ]; then
    mkdir -p /keep
    mount -o bind "/host$lane_root" /keep || exit_with 99
fi
for dir in /dev/shm /tmp /run; do mount -t tmpfs tmpfs "/host$dir"; done
if [ "$keep" = 1 ]; then
    mkdir -p "/host$lane_root"
    mount -o bind /keep "/host$lane_root" || exit_with 99
fi
mount -t 9p -o "$options" lanerun "/host$lane_run" || exit_with 99
chroot /host /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    /bin/bash "$lane_script" --guest "$lane_run"
exit_with $?
INIT

kernel_dir=$lane/$package
initramfs=$kernel_dir/initramfs-$(printf '%s\n' "$init" "${modules[*]}" | sha256sum | cut -c1-12).cpio.gz
if [ ! -f "$initramfs" ]; then
    echo "=== preparing $package and the guest's initramfs in $kernel_dir"
    rm -rf "$kernel_dir"/initramfs-* "$kernel_dir/tree" "$kernel_dir/initramfs"
    mkdir -p "$kernel_dir/deb" "$kernel_dir/tree"
    if ! ls "$kernel_dir"/deb/*.deb >/dev/null 2>&1; then
        # apt's own user cannot write here, so it warns and downloads as root.
        (cd "$kernel_dir/deb" && apt-get download -q "$package" 2>&1) | grep -v 'unsandboxed' || true
    fi
    deb=$(ls "$kernel_dir"/deb/*.deb 2>/dev/null) || {
        echo "alsa-lane: could not download $package" >&2
        exit 1
    }
    dpkg-deb --fsys-tarfile "$deb" |
        tar -x -C "$kernel_dir/tree" --wildcards './boot/vmlinuz-*' './lib/modules/*/kernel/sound/*' \
            './lib/modules/*/kernel/drivers/virtio/*' './lib/modules/*/kernel/net/9p/*' \
            './lib/modules/*/kernel/fs/9p/*' './lib/modules/*/kernel/fs/netfs/*' './lib/modules/*/kernel/fs/fscache/*'
    cp "$kernel_dir"/tree/boot/vmlinuz-* "$kernel_dir/vmlinuz"

    staging=$kernel_dir/initramfs
    mkdir -p "$staging"/{bin,dev,proc,sys,modules}
    cp /bin/busybox "$staging/bin/busybox"
    printf '%s\n' "$init" >"$staging/init"
    chmod +x "$staging/init"
    printf '%s\n' "${modules[@]}" >"$staging/modules/order"
    for module in "${modules[@]}"; do
        file=$(find "$kernel_dir/tree/lib/modules" -name "$module.ko" -o -name "$module.ko.xz" -o -name "$module.ko.zst" |
            head -1)
        [ -n "$file" ] || {
            echo "alsa-lane: module $module missing from $package" >&2
            exit 1
        }
        case "$file" in
            *.xz) xz -dc "$file" >"$staging/modules/$module.ko" ;;
            *.zst) zstd -qdc "$file" >"$staging/modules/$module.ko" ;;
            *) cp "$file" "$staging/modules/$module.ko" ;;
        esac
    done
    (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$initramfs.tmp"
    mv "$initramfs.tmp" "$initramfs"
    rm -rf "$kernel_dir/tree" "$staging"
fi

# The wine prefix, made here once: made in the guest it would take most of the lane's time.
wine_prefix=$lane/wine-prefix
if [ "$(cat "$wine_prefix.made" 2>/dev/null)" != "$(wine --version 2>/dev/null)" ]; then
    echo "=== making the wine prefix for the guest in $wine_prefix"
    rm -rf "$wine_prefix" "$wine_prefix.made"
    WINEPREFIX=$wine_prefix tools/windows/wine-run.sh wineboot >/dev/null 2>&1
    WINEPREFIX=$wine_prefix wineserver --wait
    wine --version 2>/dev/null >"$wine_prefix.made"
fi

run=$lane/run
rm -rf "$run"
mkdir -p "$run"
cat >"$run/guest-env" <<ENV
SIM='$(artefact pentrix-module-sim)'
PORT_CHECK='$(artefact alsa-port-check)'
EDITOR_APP='$(artefact Pentrix_MidiConfig)'
PRESETS='$root/tests/alsa/distinct-presets.xml'
WIN_CHECK='$(find "$windows_build" -path "*/win-midi-check_artefacts/*" -name win-midi-check.exe -type f | head -1)'
WINE_PREFIX_MADE='$wine_prefix'
ENV

echo "=== booting $package in qemu (software emulation)"
started=$(date +%s)
status=0
timeout 720 qemu-system-x86_64 -accel tcg -m 1024 -smp 1 -nographic -no-reboot -nic none \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -kernel "$kernel_dir/vmlinuz" -initrd "$initramfs" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$run,mount_tag=lanerun,security_model=none,multidevs=remap" \
    -append "console=ttyS0 quiet panic=-1 lane_root=$root lane_run=$run lane_script=$root/tests/alsa-lane.sh" </dev/null ||
    status=$?
echo "=== guest finished after $(($(date +%s) - started)) s; logs and screenshots in $run"

# qemu leaves with (code << 1) | 1 when the guest writes its code to port 0xf4.
summary() { echo "alsa-lane: $(cat "$run/result" 2>/dev/null || echo "0 passed, 1 failed")"; }
case $status in
    1)
        summary
        exit 0
        ;;
    124) echo "alsa-lane: the guest did not finish within 720 s" >&2 ;;
    0) echo "alsa-lane: the guest stopped without a result (kernel panic?)" >&2 ;;
    *) [ $((status & 1)) -eq 1 ] && echo "alsa-lane: the guest reported failure $((status >> 1))" >&2 ||
        echo "alsa-lane: qemu failed ($status)" >&2 ;;
esac
summary
exit 1
