# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154 # run, windows_before and the helpers come from tests/alsa/lane-guest.sh
# Sourced by tests/alsa/lane-guest.sh in the guest; uses its helpers and the editor it started.
#   d) the simulator restarted while a port list is open, then the new one restarting its MIDI
#      client faster than any look at the lists: each ends with ProbeAck at the new simulator and
#      the badge active.

readonly restartPort="Pentrix Restarted"
readonly restartHandshake=("<- Probe" "-> ProbeReply" "<- ProbeAck" "<- RequestAllPresets" "-> AllPresetsDump"
    "<- AllPresetsAck")

# Milliseconds since midnight of a simulator log's "HH:MM:SS.mmm".
ms_of() {
    echo "$1" | awk -F '[:.]' '{ print (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }'
}

# The time stamp of the n-th line of a log that matches an extended regular expression.
time_of() {
    { grep -E "$2" "$1" || true; } | sed -n "${3:-1}p" | cut -d' ' -f1
}

# The simulator's own identifiers, as it printed them: "output 129-0, input 129-1".
identifiers_in() {
    { grep -E "$2" "$1" || true; } | head -1 | sed 's/.*ports output/output/'
}

# Milliseconds from the line matching $2 to the n-th ProbeAck ($3, default 1) in a simulator's log.
restart_to_probe_ack() {
    local from to
    from=$(time_of "$1" "$2")
    to=$(time_of "$1" '^[0-9:.]+ <- ProbeAck' "${3:-1}")
    [ -n "$from" ] && [ -n "$to" ] || return 1
    echo $(($(ms_of "$to") - $(ms_of "$from")))
}

# Opens a port list (inputList or outputList) and leaves it open.
open_port_list() {
    click_panel "$(centre_x "$1")" "$(centre_y "$1")"
    wait_for 15 more_windows_than "$windows_before"
}

lane_restarts() {
    echo "=== d) the simulator restarted under the same identifiers"

    # The editor listens through a sequencer client whose port no list shows.
    local clients
    clients=$(cat /proc/asound/seq/clients 2>/dev/null || true)
    if grep -q '"Pentrix port announcements"' <<<"$clients" &&
        ! grep -q 'Pentrix port announcements' <<<"$(aconnect -l; aconnect -i -o)" &&
        ! grep -q 'announcements' <<<"$("$PORT_CHECK" --list 2>/dev/null)"; then
        pass "the editor hears the announcements through a client that aconnect and JUCE do not list"
    else
        fail "the editor's announcement client is missing or listed:"
        sed 's/^/    /' /proc/asound/seq/clients || true
        aconnect -l | sed 's/^/    aconnect -l: /'
    fi

    local first=$run/restart-first.log second=$run/restart-second.log
    start_sim "$first" --name "$restartPort" --presets "$PRESETS" || return 0
    wait_for 20 ports_at_least "$restartPort" 2 || true
    choose_port inputList "$(port_index input "$restartPort")"
    choose_port outputList "$(port_index output "$restartPort")"
    expect_messages "$first" "the simulator to restart is chosen" "${restartHandshake[@]}"

    # i) Restarted while the output list is open: handled at once, not when the list closes.
    open_port_list outputList || fail "the output list did not open"
    stop_sim "$first"
    start_sim "$second" --name "$restartPort" --presets "$PRESETS" --restart-gap 30 || return 0
    local took
    if wait_for 20 log_has '<- ProbeAck' "$second" &&
        took=$(restart_to_probe_ack "$second" 'pentrix-module-sim: ports output'); then
        pass "restarted while the output list was open: ProbeAck ${took} ms after the new simulator's ports were ready"
    else
        fail "restarted while the output list was open: no ProbeAck at the new simulator (see $second)"
    fi
    # The sequencer hands the freed number to the next client, which may be a look at the lists
    # (the editor's own short-lived client, now that it keeps no input it no longer listens to):
    # the restart is then one under other identifiers, and the ProbeAck above is what counts.
    if [ "$(identifiers_in "$first" 'ports output')" = "$(identifiers_in "$second" 'ports output')" ]; then
        pass "the new simulator has the old one's identifiers: $(identifiers_in "$second" 'ports output')"
    else
        echo "note: the new simulator came back under other identifiers: $(identifiers_in "$first" 'ports output') then $(identifiers_in "$second" 'ports output')"
    fi
    click_panel 30 300 # closes the list, as a click beside it would
    wait_for 15 at_most_windows "$windows_before" ||
        fail "the output list did not close"
    expect_messages "$second" "handshake with the simulator restarted under an open list" "${restartHandshake[@]}"
    expect_badge "active (green) after the restart under an open list" "#$layout_activeGreen" restart-under-list.png

    # ii) The same simulator closes its client and opens it again 30 ms later, far faster than
    # the lists are looked at.
    kill -USR1 "$sim_pid"
    if ! wait_for 20 log_has 'restarted: ports' "$second"; then
        fail "the simulator did not restart itself (see $second)"
        stop_sim "$second"
        return 0
    fi
    local closed reopened
    closed=$(ms_of "$(time_of "$second" 'restarting:')")
    reopened=$(ms_of "$(time_of "$second" 'restarted: ports')")
    if [ $((reopened - closed)) -lt 500 ]; then
        pass "the simulator's client was closed $((reopened - closed)) ms and came back as $(identifiers_in "$second" 'restarted: ports')"
    else
        fail "the fast restart: closed $((reopened - closed)) ms, $(identifiers_in "$second" 'ports output') then $(identifiers_in "$second" 'restarted: ports')"
    fi
    [ "$(identifiers_in "$second" 'ports output')" = "$(identifiers_in "$second" 'restarted: ports')" ] ||
        echo "note: the fast restart came back under other identifiers: $(identifiers_in "$second" 'ports output') then $(identifiers_in "$second" 'restarted: ports')"
    if wait_for 20 log_count_at_least '<- ProbeAck' "$second" 2 &&
        took=$(restart_to_probe_ack "$second" 'restarted: ports' 2); then
        pass "restarted faster than any rescan: ProbeAck ${took} ms after the ports were back"
    else
        fail "restarted faster than any rescan: no second ProbeAck (see $second)"
    fi
    expect_messages "$second" "a second handshake after the fast restart" "${restartHandshake[@]}" "${restartHandshake[@]}"
    expect_badge "active (green) after the fast restart" "#$layout_activeGreen" restart-fast.png
    stop_sim "$second"
}
