#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Part of the ALSA lane's guest (sourced by tests/alsa/lane-guest.sh, whose helpers it uses): .syx files
# between the editor and a simulator through amidi and the snd-virmidi module's raw MIDI port.
#   - a dump that amidi records from a simulator loads into the editor;
#   - a .syx file the editor saves, sent with amidi, leaves the simulator holding those presets.
# Runs while the editor of part b) is up, connected to the lane's simulator (log $1).
# shellcheck disable=SC2154 # run, PRESETS and the helpers come from tests/alsa/lane-guest.sh

# A dump's "ch cc" pairs, one a line, as mappings_in gives a preset file's: $1 the file, $2 the
# offset of the first pair, $3 the number of pairs, for every message of $4 bytes in it.
pairs_in() {
    od -An -v -tu1 -w"$4" "$1" | awk -v first="$2" -v count="$3" \
        '{ for (i = 0; i < count; ++i) print $(first + 1 + 2 * i) " " $(first + 2 + 2 * i) }'
}

# Clicks "load from file" and types a file name into the dialog, as save_presets does for saving.
load_presets() {
    click_panel "$(centre_x load)" "$(centre_y load)"
    type_into_file_dialog '^Load a file...$' "$1" || {
        fail "the load dialog did not open"
        return 0
    }
    wait_for 15 no_window_named '^Load a file...$' || true
}

# The first virmidi raw MIDI device, and its sequencer port wired both ways to the simulator's.
virmidi_to_sim() {
    local name=$1 virmidi sim
    virmidi=$(aconnect -l | sed -n "s/^client \([0-9]*\): 'Virtual Raw MIDI [0-9]*-0'.*/\1/p" | head -1)
    sim=$(aconnect -l | awk -v name="$name" '/^client/ { client = $2 } index($0, "'"'"'" name) { sub(":", "", client); print client ":" $1 }')
    [ -n "$virmidi" ] && [ -n "$sim" ] || return 1
    local port
    for port in $sim; do
        aconnect "$virmidi:0" "$port" 2>/dev/null || true
        aconnect "$port" "$virmidi:0" 2>/dev/null || true
    done
    amidi -l | awk '/Virtual Raw MIDI|VirMIDI/ { print $2; exit }'
}

lane_syx() {
    echo "=== .syx files through amidi and snd-virmidi"
    local editor_log=$1 log=$run/sim-syx.log name="Pentrix Syx" device
    # This simulator holds the defaults, unlike the editor. The lane's own is stopped by the lane.
    local lane_sim=$sim_pid
    save_presets editor.syx
    start_sim "$log" --name "$name" || return 0
    wait_for_ports 1 "$name"
    device=$(virmidi_to_sim "$name") || true
    if [ -z "$device" ]; then
        fail "no virmidi port wired to the simulator:"
        aconnect -l | sed 's/^/    /'
        amidi -l | sed 's/^/    /'
        stop_sim "$log"
        sim_pid=$lane_sim
        return 0
    fi
    echo "virmidi raw MIDI device $device"

    # A dump recorded from the simulator loads: "upload all presets" then sends what it holds.
    amidi -p "$device" -S 'F0 64 01 0B F7' -r "$run/recorded.syx" -t 3 || true
    if [ "$(stat -c %s "$run/recorded.syx" 2>/dev/null)" = 185 ]; then
        pass "amidi recorded the simulator's AllPresetsDump (185 bytes)"
    else
        fail "amidi recorded $(stat -c %s "$run/recorded.syx" 2>/dev/null || echo no) bytes, not an AllPresetsDump"
    fi
    local before uploaded="" i
    before=$(grep -c '<- PresetDump' "$editor_log" || true)
    load_presets recorded.syx
    # The dialog's modal loop ends a moment after its window: a click before then is swallowed.
    sleep 2
    click_panel "$(centre_x uploadAllPresets)" "$(centre_y uploadAllPresets)" # to the lane's simulator
    wait_for 30 log_count_at_least '<- PresetDump' "$editor_log" $((before + 9)) ||
        import -window root "$run/syx-upload.png"
    for i in 1 2 3 4 5 6 7 8 9; do
        uploaded+=$(bytes_of "$editor_log" "<-" PresetDump $((before + i)) | cut -d' ' -f6-25)$'\n'
    done
    local ch cc decimal=""
    while read -r ch cc; do
        decimal+="$((16#$ch)) $((16#$cc))"$'\n'
    done < <(echo "$uploaded" | tr ' ' '\n' | grep . | paste -d' ' - -)
    if [ "${decimal%$'\n'}" = "$(pairs_in "$run/recorded.syx" 4 90 185)" ]; then
        pass "the recorded dump loads: \"upload all presets\" then sends its 90 mappings"
    else
        fail "after loading the recorded dump the editor uploads other presets (see $run/syx-upload.png)"
    fi

    # The .syx the editor saved (the lane's presets and the edit that Ctrl+Z brought back), sent
    # with amidi: the simulator then dumps those presets.
    local indices
    indices=$(od -An -v -tx1 -w26 "$run/editor.syx" | awk '{ printf " %s", $5 }')
    if [ "$(stat -c %s "$run/editor.syx" 2>/dev/null)" = 234 ] && [ "$indices" = " 00 01 02 03 04 05 06 07 08" ]; then
        pass "the editor saves its presets as nine PresetDumps (234 bytes, indices$indices)"
    else
        fail "editor.syx is not nine PresetDumps (indices$indices)"
    fi
    amidi -p "$device" -s "$run/editor.syx" || fail "amidi could not send editor.syx"
    wait_for 15 log_count_at_least '<- PresetDump' "$log" 9 || true
    local sent
    sent=$(grep -c '<- PresetDump' "$log" || true)
    amidi -p "$device" -S 'F0 64 01 0B F7' -r "$run/after.syx" -t 3 || true
    if [ "$sent" -eq 9 ] && [ "$(pairs_in "$run/after.syx" 4 90 185)" = "$(pairs_in "$run/editor.syx" 5 10 26)" ]; then
        pass "amidi sent the editor's .syx: the simulator took 9 PresetDumps and now dumps those presets"
    else
        fail "after amidi sent editor.syx the simulator took $sent PresetDumps and dumps other presets"
    fi
    stop_sim "$log"
    sim_pid=$lane_sim
}
