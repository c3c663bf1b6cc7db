# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154 # run, SIM, PORT_CHECK, PRESETS and the helpers come from tests/alsa/lane-guest.sh
# Sourced by tests/alsa/lane-guest.sh in the guest; uses its helpers, not its display.
#   h) the module behind the kernel's rawmidi bridge, as a USB or DIN module is: the simulator
#      reads and writes snd-virmidi's raw device, whose sequencer port is the kernel's, so that a
#      SysEx reaches the editor in pieces of up to 256 bytes. At full speed and at a DIN cable's
#      3,125 bytes a second, in both forms of "request all presets", while a second raw device
#      sends MIDI clock, and a note between the pieces of each ConfigDump, on a port the editor
#      listened to first. alsa-port-check's KernelPort test drives the editor's connection.

lane_kernel() {
    echo "=== h) the module behind the kernel's rawmidi bridge"
    local device=/dev/snd/midiC0D0 traffic=/dev/snd/midiC0D1
    if [ ! -e "$device" ] || [ ! -e "$traffic" ]; then
        fail "no raw MIDI devices of snd-virmidi ($device, $traffic)"
        return 0
    fi
    local dump speed
    for dump in config all; do
        for speed in din full; do
            lane_kernel_run "$device" "$traffic" "$dump" "$speed"
        done
    done
}

# One run: the simulator on $1 with clock and notes on $2, answering with dump form $3 at speed $4.
lane_kernel_run() {
    local device=$1 traffic=$2 dump=$3 speed=$4
    local log=$run/sim-kernel-$dump-$speed.log din=0 options=(--raw "$device" --traffic "$traffic")
    options+=(--presets "$PRESETS" --dump "$dump")
    if [ "$speed" = din ]; then
        options+=(--din)
        din=1
    fi
    start_sim "$log" "${options[@]}" || return 0
    # snd-virmidi names each device's port "VirMIDI <card>-<device>".
    if PENTRIX_KERNEL_MODULE="VirMIDI 0-0" PENTRIX_KERNEL_TRAFFIC="VirMIDI 0-1" PENTRIX_SIM_PRESETS="$PRESETS" \
        PENTRIX_SIM_DUMP=$dump PENTRIX_SIM_DIN=$din "$PORT_CHECK" --gtest_color=no --gtest_filter='KernelPort.*' \
        >"$run/kernel-$dump-$speed.log" 2>&1; then
        pass "the editor's connection against the kernel port, $dump dump, $speed speed: $(grep -o 'request all presets to .*' "$run/kernel-$dump-$speed.log")"
    else
        fail "the editor's connection against the kernel port, $dump dump, $speed speed:"
        sed 's/^/    /' "$run/kernel-$dump-$speed.log"
    fi
    stop_sim "$log"
    local form=ConfigDump ack=()
    if [ "$dump" = all ]; then
        form=AllPresetsDump
        ack=("<- AllPresetsAck")
    fi
    # The handshake's dump, then "request all presets" nine times, each timed.
    local expected=("<- Probe" "-> ProbeReply" "<- ProbeAck") _
    for _ in 0 1 2 3 4 5 6 7 8 9; do
        expected+=("<- RequestAllPresets" "-> $form" "${ack[@]}")
    done
    expect_messages "$log" "the kernel port's simulator, $dump dump, $speed speed" "${expected[@]}" \
        "<- RequestPreset" "-> PresetDump" "<- PresetAck" "<- PresetDump" "<- RequestPreset" "-> PresetDump" \
        "<- PresetAck"
}
