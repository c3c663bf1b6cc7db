# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154 # run, PORT_CHECK and the helpers come from tests/alsa/lane-guest.sh and lane-restarts.sh
# Sourced by tests/alsa/lane-guest.sh in the guest; uses its helpers, not its display: the
# connection runs in alsa-port-check --follow, the editor's link without a window.
#   g) the link where the module comes back in ways no list shows:
#      i) started before the sequencer's module is loaded; the module then appears and restarts
#         its client under the same identifiers;
#      ii) a program of another name takes the module's client number while it is away, and the
#         module comes back under a new one; the stranger hears nothing;
#      iii) the module's entry picked again from a list that was open while it went, then its return.
#      Each ends with ProbeAck at the module and the connection active.

readonly linkPort="Pentrix Return"
readonly strangerPort="Pentrix Stranger"
# The guest's init keeps the kernel modules it loaded in its own root, out of the chroot's reach
# but for /proc.
readonly kernelModules=/proc/1/root/modules

# The sequencer and the modules on top of it, unloaded and loaded again in dependency order.
unload_sequencer() {
    local module
    for module in snd_virmidi snd_seq_virmidi snd_seq_midi_event snd_seq_dummy snd_seq; do
        rmmod "$module" || return 1
    done
    [ ! -e /dev/snd/seq ]
}

load_sequencer() {
    local module
    for module in snd-seq snd-seq-dummy snd-seq-midi-event snd-seq-virmidi snd-virmidi; do
        insmod "$kernelModules/$module.ko" || return 1
    done
    wait_for 10 test -e /dev/snd/seq
}

# The client number of a simulator, from its log's "ports output 129-0, input 129-1".
client_in() {
    identifiers_in "$1" 'ports output' | sed -n 's/^output \([0-9]*\)-.*/\1/p'
}

# Whether the connection's last reported state is active.
follow_active() {
    grep -E '^[0-9:]+ (IN)?ACTIVE: ' "$1" | tail -1 | grep -q ' ACTIVE: '
}

expect_active() {
    if wait_for 20 follow_active "$2"; then
        pass "$1: $(grep -E ' ACTIVE: ' "$2" | tail -1 | cut -d' ' -f2-)"
    else
        fail "$1: the connection is not active (see $2)"
    fi
}

lane_link() {
    echo "=== g) the link: the sequencer loaded late, a stranger on the module's number, an entry picked again"
    local follow=$run/link-follow.log first=$run/link-first.log stranger=$run/link-stranger.log
    local second=$run/link-second.log third=$run/link-third.log

    # i) No sequencer when the connection starts.
    if unload_sequencer; then
        pass "the sequencer's module is unloaded: no /dev/snd/seq"
    else
        fail "the sequencer's module could not be unloaded:"
        lsmod | sed 's/^/    /'
        return 0
    fi
    "$PORT_CHECK" --follow "$linkPort" >"$follow" 2>&1 &
    local follow_pid=$!
    if wait_for 20 log_has 'INACTIVE: No MIDI service' "$follow"; then
        pass "started without a sequencer: $(grep 'No MIDI service' "$follow" | head -1 | cut -d' ' -f2-)"
    else
        fail "started without a sequencer: no word of the missing MIDI service (see $follow)"
    fi
    if ! load_sequencer; then
        fail "the sequencer's modules could not be loaded again"
        kill -TERM "$follow_pid" 2>/dev/null || true
        wait "$follow_pid" 2>/dev/null || true
        return 0
    fi
    start_sim "$first" --name "$linkPort" --presets "$PRESETS" --restart-gap 30 || return 0
    expect_messages "$first" "the sequencer loaded after the start: the module is taken" "${restartHandshake[@]}"
    expect_active "active with the module that appeared with the sequencer" "$follow"
    if wait_for 20 log_has 'announcements heard' "$follow"; then
        pass "announcements are heard since the sequencer appeared"
    else
        fail "no announcements heard after the sequencer appeared (see $follow)"
    fi
    kill -USR1 "$sim_pid"
    wait_for 20 log_has 'restarted: ports' "$first" || fail "the simulator did not restart itself (see $first)"
    if [ "$(identifiers_in "$first" 'ports output')" = "$(identifiers_in "$first" 'restarted: ports')" ]; then
        pass "the module restarted its client under the same identifiers: $(identifiers_in "$first" 'restarted: ports')"
    else
        fail "the module's restart changed its identifiers: $(identifiers_in "$first" 'ports output') then $(identifiers_in "$first" 'restarted: ports')"
    fi
    expect_messages "$first" "the restart that only announcements tell: the module is taken again" \
        "${restartHandshake[@]}" "${restartHandshake[@]}"
    expect_active "active after the module's restart" "$follow"

    # ii) A stranger on the module's client number while it is away.
    local away
    away=$(client_in "$first")
    stop_sim "$first"
    wait_for 20 log_has "output: $linkPort (disconnected)" "$follow" ||
        fail "the module's exit is not shown as disconnected (see $follow)"
    start_sim "$stranger" --name "$strangerPort" --presets "$PRESETS" || return 0
    local stranger_pid=$sim_pid
    if [ -n "$away" ] && [ "$(client_in "$stranger")" = "$away" ]; then
        pass "a program of another name took the module's client number $away"
    else
        fail "the stranger has client $(client_in "$stranger"), not the module's $away: nothing is proved"
    fi
    # The connection looks at the lists twice a second: it sees the stranger before the return.
    sleep 2
    start_sim "$second" --name "$linkPort" --presets "$PRESETS" || return 0
    local second_pid=$sim_pid
    expect_messages "$second" "the module back as client $(client_in "$second") while a stranger holds $away: taken" \
        "${restartHandshake[@]}"
    expect_active "active with the module back under a new number" "$follow"
    expect_messages "$stranger" "the stranger on the module's old number hears nothing"
    sim_pid=$stranger_pid
    stop_sim "$stranger"

    # iii) Both lists open while the module goes; its entries picked again from them while it is
    # away; then its return.
    kill -USR1 "$follow_pid"
    wait_for 10 log_has 'lists open' "$follow" || fail "the lists were not opened (see $follow)"
    sim_pid=$second_pid
    stop_sim "$second"
    wait_for 20 log_count_at_least "output: $linkPort (disconnected)" "$follow" 2 ||
        fail "the second exit is not shown as disconnected (see $follow)"
    kill -USR2 "$follow_pid"
    # Picked while it is away, the output is not opened: the step is about what follows that.
    if wait_for 10 log_count_at_least 'picked again' "$follow" 2 && ! log_has 'from item -1' "$follow" &&
        grep -qE "picked again [0-9]+-1 from item [0-9]+: $linkPort \((disconnected|cannot be opened)\)$" "$follow"; then
        pass "the module's entries picked again while it is away: $(grep 'picked again' "$follow" | cut -d' ' -f2- | paste -sd ';')"
    else
        fail "the module's entries were not picked again from the open lists (see $follow)"
    fi
    start_sim "$third" --name "$linkPort" --presets "$PRESETS" || return 0
    expect_messages "$third" "the entry picked while the module was away: its return is taken" "${restartHandshake[@]}"
    expect_active "active after the return of the entry picked again" "$follow"
    stop_sim "$third"

    kill -TERM "$follow_pid" 2>/dev/null || true
    local status=0
    wait "$follow_pid" || status=$?
    if [ "$status" -eq 0 ]; then
        pass "the connection without a window stopped cleanly"
    else
        fail "alsa-port-check --follow ended with $status (see $follow)"
    fi
}
