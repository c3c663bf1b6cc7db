# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154 # run, simPort, PRESETS and the helpers are tests/alsa/lane-guest.sh's
# The Windows build's MIDI in the ALSA lane's guest: win-midi-check.exe (tests/windows/) under wine,
# whose ALSA driver gives Windows programs the sequencer's ports through WinMM, against
# pentrix-module-sim. Sourced by tests/alsa/lane-guest.sh, whose helpers it uses; the guest's
# environment names the check (WIN_CHECK) and a wine prefix made on the host (WINE_PREFIX_MADE).

# Runs the check under wine in the guest's prefix: its output, with Windows' line ends made Linux
# ones, into $1, what wine and ALSA say into $1.err. The check has no window, but JUCE's messages
# travel through a hidden one, which wine creates only with a display driver, so a virtual display
# is used. Wine crashes now and then on leaving a process that used WinMM; a crash after the check
# said it ended (its last line) is counted and reported, and the check's own status is returned.
win_exit_crashes=0
win_check() {
    local out=$1 status=0
    shift
    env DISPLAY="$win_display" WINEPREFIX="$win_prefix" "$win_root/tools/windows/wine-run.sh" "$WIN_CHECK" "$@" \
        >"$out" 2>"$out.err" || status=$?
    sed -i 's/\r$//' "$out"
    local ended
    ended=$(sed -n 's/^ended: \([0-9]*\)$/\1/p' "$out")
    if [ "$status" -eq 139 ] && [ -n "$ended" ]; then
        echo "    wine crashed on leaving win-midi-check $*, after the check ended with status $ended"
        win_exit_crashes=$((win_exit_crashes + 1))
        status=$ended
    fi
    return "$status"
}

# A prefix must be writable, the host's is not, and a copy of its ~700 MB does not fit in the
# guest's memory: links to its files do, with the registry files, which wine rewrites, copied.
win_prefix_from_host() {
    rm -rf "$win_prefix"
    cp -as "$WINE_PREFIX_MADE" "$win_prefix"
    local file
    for file in system.reg user.reg userdef.reg; do
        rm "$win_prefix/$file"
        cp "$WINE_PREFIX_MADE/$file" "$win_prefix/$file"
    done
}

# The ports the check lists as "input|output <tab> name as shown <tab> identifier", of one kind.
win_ports() {
    awk -F '\t' -v kind="$2" '$1 == kind { print $2 }' "$1"
}

# Runs the check against the simulator whose log is $1, on the ports shown as $2, and checks both
# sides: the check's own verdict on the values, and every message and its bytes in the log.
win_session() {
    local log=$1 shown=$2 out=$run/$3
    local status=0
    win_check "$out" --port "$shown" --presets "Z:${PRESETS//\//\\}" || status=$?
    sed -n 's/^\(ok\|FAIL\): /    check: &/p' "$out"
    if [ "$status" -eq 0 ]; then
        pass "win-midi-check on \"$shown\": handshake, the dump applied, the upload sent back ($(grep -c '^ok: ' "$out") checks)"
    else
        fail "win-midi-check on \"$shown\" exited with $status (see $out)"
    fi
    expect_messages "$log" "the module's side of the Windows session" "<- Probe" "-> ProbeReply" "<- ProbeAck" \
        "<- RequestAllPresets" "-> AllPresetsDump" "<- AllPresetsAck" "<- PresetDump" "<- RequestPreset" \
        "-> PresetDump" "<- PresetAck"

    local name want got
    for name in "Probe:f0 7d 50 3f f7" "ProbeAck:f0 7d 50 21 f7" "RequestAllPresets:f0 64 01 0b f7" \
        "AllPresetsAck:f0 65 55 55 f7" "PresetAck:f0 65 44 44 f7"; do
        want=${name#*:} got=$(bytes_of "$log" "<-" "${name%%:*}" 1)
        if [ "$got" = "$want" ]; then pass "${name%%:*} from Windows: $got"; else fail "${name%%:*} from Windows was '$got', not '$want'"; fi
    done
    # What the module received is what the check says it uploaded, and what it answers afterwards.
    local uploaded sent answered
    uploaded=$(sed -n 's/^uploaded: //p' "$out")
    sent=$(bytes_of "$log" "<-" PresetDump 1)
    answered=$(bytes_of "$log" "->" PresetDump 1)
    if [ -n "$uploaded" ] && [ "$sent" = "$uploaded" ] && [ "$answered" = "$uploaded" ]; then
        pass "the upload reached the module whole and came back on request: $sent"
    else
        fail "upload: the check sent '$uploaded', the module got '$sent' and answered '$answered'"
    fi
}

lane_windows() {
    echo "=== d) the Windows build's MIDI under wine"
    local started=$SECONDS begin
    win_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    win_prefix=/tmp/wine-prefix
    win_display=:8
    Xvfb "$win_display" -screen 0 "$xvfb_screen" -nolisten tcp >"$run/win-xvfb.log" 2>&1 &
    local xvfb_pid=$!

    begin=$(now_ms)
    win_prefix_from_host
    echo "wine prefix linked from the host's in $(($(now_ms) - begin)) ms"
    wait_for 30 env DISPLAY="$win_display" xdotool getdisplaygeometry || {
        fail "Xvfb did not start on $win_display"
        return 0
    }
    # One wine server for every run of the step; it goes with the step.
    begin=$(now_ms)
    env WINEPREFIX="$win_prefix" wineserver --persistent=60
    if win_check "$run/win-help.log" --help; then
        echo "wine started a Windows console program in $(($(now_ms) - begin)) ms"
    else
        fail "wine did not run win-midi-check --help (see $run/win-help.log)"
        return 0
    fi

    local log=$run/win-sim.log
    start_sim "$log" --presets "$PRESETS" || return 0
    begin=$(now_ms)
    win_check "$run/win-ports.log" --list || fail "win-midi-check --list exited with $? (see $run/win-ports.log.err)"
    echo "ports listed through WinMM in $(($(now_ms) - begin)) ms:"
    sed 's/^/    /' "$run/win-ports.log"
    if [ "$(win_ports "$run/win-ports.log" input | grep -cxF "$simPort")" = 1 ] &&
        [ "$(win_ports "$run/win-ports.log" output | grep -cxF "$simPort")" = 1 ]; then
        pass "WinMM lists the simulator's ports under their ALSA name, \"$simPort\""
    else
        fail "WinMM does not list one input and one output \"$simPort\""
    fi
    win_session "$log" "$simPort" win-check.log
    stop_sim "$log"

    # Two simulators of one name, started one after the other: the check takes the second one the
    # list shows, which must be the second started, and nothing may reach the first.
    local twin="Pentrix Twin" first=$run/win-twin-first.log second=$run/win-twin-second.log first_pid
    start_sim "$first" --name "$twin" --presets "$PRESETS" || return 0
    first_pid=$sim_pid
    start_sim "$second" --name "$twin" --presets "$PRESETS" || return 0
    win_check "$run/win-twin-ports.log" --list || fail "win-midi-check --list exited with $? (see $run/win-twin-ports.log.err)"
    sed 's/^/    /' "$run/win-twin-ports.log"
    local inputs outputs
    inputs=$(win_ports "$run/win-twin-ports.log" input | grep "^$twin" | tr '\n' '|')
    outputs=$(win_ports "$run/win-twin-ports.log" output | grep "^$twin" | tr '\n' '|')
    if [ "$inputs" = "$twin|$twin-2|" ] && [ "$outputs" = "$inputs" ]; then
        pass "two ports of one name are shown as \"$twin\" and \"$twin-2\" both ways"
    else
        fail "the twins are shown as inputs '$inputs' and outputs '$outputs', not \"$twin\" and \"$twin-2\""
    fi
    win_session "$second" "$(echo "$inputs" | cut -d'|' -f2)" win-check-twin.log
    expect_messages "$first" "nothing reaches the first twin"
    stop_sim "$second"
    sim_pid=$first_pid
    stop_sim "$first"

    env WINEPREFIX="$win_prefix" wineserver --kill 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    echo "the Windows step took $((SECONDS - started)) s of guest time; wine crashed on leaving $win_exit_crashes of its runs"
}
