#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test: a plain debug build, one with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run), the Windows build
# under wine, the ALSA lane (the Windows build's MIDI too), the package, short fuzz runs and the
# threading tests under ThreadSanitizer.
#
# Most tests keep one core busy and the builds two, so the later builds run in the background,
# one after another, while the earlier builds' tests run; each test stage waits for the build it
# needs. The background builds' output is in build-logs/.
#
# With --quick, the loop for the change at hand: the debug build brought up to date (only the test
# runner and the editor) and, from it, the debug suites, the recovery test, the keyboard test and the special files' test. The full command
# without it is the test command.
#
# Usage: tools/run-tests.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=tools/virtual-display.sh
. tools/virtual-display.sh

quick=0
case "${1:-}" in
    --quick) quick=1 ;;
    "") ;;
    *)
        echo "usage: tools/run-tests.sh [--quick]" >&2
        exit 2
        ;;
esac

jobs=$(nproc)
stage() { echo "=== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
run_ctest() { xvfb-run -a -s "-screen 0 $xvfb_screen" ctest --test-dir "$@" --output-on-failure -j1; }
debug_flags=(-DCMAKE_BUILD_TYPE=Debug -DPENTRIX_BUILD_BENCHMARKS=ON -DPENTRIX_PRECOMPILE_HEADERS=tests)

# The debug build's tests: its suites, then the editor itself on the real binary.
debug_stages() {
    stage "debug suites"
    run_ctest build-tests
    stage "recovery test"
    tests/recovery-test.sh build-tests
    stage "keyboard test"
    tests/keyboard-test.sh build-tests
    stage "special files"
    tests/special-files-test.sh build-tests
}

if [ "$quick" = 1 ]; then
    tools/setup.sh
    [ -f build-tests/CMakeCache.txt ] || cmake -S . -B build-tests "${debug_flags[@]}" >/dev/null
    stage "build-tests: the test runner and the editor"
    cmake --build build-tests -j"$jobs" --target pentrix_tests Pentrix_MidiConfig
    debug_stages
    stage "quick tests passed"
    exit 0
fi

# The lane's packages too, so that nothing is installed while builds run beside the tests.
tools/setup.sh qemu-system-x86 busybox-static alsa-utils cpio

logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tools/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"

# name command...: runs a build or a test stage, its output into build-logs/name.log, its status
# into build-logs/name.status and when it ran (seconds of this run) into build-logs/name.times.
background_job() {
    local name=$1 status=0 started=$SECONDS
    shift
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    echo "$started $SECONDS" >"$logs/$name.times"
    echo "$status" >"$logs/$name.status"
    return "$status"
}
# command...: in the background, in a process group of its own (set -m), so that leaving the run
# stops all of it. The group's id is left in $group.
groups=()
stop_background() {
    local pgid
    for pgid in "${groups[@]}"; do kill -- -"$pgid" 2>/dev/null || true; done
}
trap stop_background EXIT
in_background() {
    set -m
    (
        set +e
        "$@"
    ) &
    group=$!
    set +m
    groups+=("$group")
}
# Waits until the job has ended or the group running it has (a job it never reached); returns
# its status.
job_status() {
    local name=$1 group=$2
    while [ ! -f "$logs/$name.status" ]; do
        kill -0 "$group" 2>/dev/null || break
        sleep 2
    done
    return "$(cat "$logs/$name.status" 2>/dev/null || echo 1)"
}
await_job() {
    local name=$1 group=$2 what=$3
    if ! job_status "$name" "$group"; then
        tail -n 80 "$logs/$name.log" 2>/dev/null || true
        echo "$name: $what failed (whole output in $logs/$name.log)"
        exit 1
    fi
    local times
    read -r -a times <"$logs/$name.times"
    stage "$name: $what ran from $((times[0] / 60)) min $((times[0] % 60)) s, took $((times[1] - times[0])) s"
}

# The Windows build's third-party libraries come from Debian's source packages: fetched and built
# from the start, beside the debug build, which leaves the network idle.
in_background background_job third-party tools/windows/build-third-party.sh build-windows
third_party=$group

# Sanitizer builds, unoptimised like every Debug build (JUCE's flags, -g -O0, come last; line
# tables alone would compile our sources no faster). Each source is compiled once without the
# precompiled framework headers: the libraries in build-tests, the tests in build-asan.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
cmake -S . -B build-tests "${debug_flags[@]}" >/dev/null
# The same build carries the fuzzers' coverage instrumentation, so they need no JUCE build of their own.
cmake -S . -B build-asan "${sanitizer_flags[@]}" -DPENTRIX_FUZZ=ON -DPENTRIX_PRECOMPILE_HEADERS=sources >/dev/null
# ThreadSanitizer runs only the tests where the MIDI thread meets the message thread, so only the
# test runner is built.
cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DPENTRIX_SANITIZE=thread "-DPENTRIX_PRECOMPILE_HEADERS=sources;tests" >/dev/null

stage "build-tests"
cmake --build build-tests -j"$jobs"

# The later builds, one after another beside the tests: the Windows build first, as the ALSA lane
# needs it and is the longest stage.
windows_build() {
    if ! job_status third-party "$third_party"; then
        cat "$logs/third-party.log"
        echo "the third-party libraries failed"
        return 1
    fi
    tools/windows/build.sh build-windows
}
# They yield to the tests (nice): several wait for the MIDI thread or the guest within seconds.
later_builds() {
    renice -n 10 -p "$BASHPID" >/dev/null
    background_job build-windows windows_build &&
        background_job build-asan cmake --build build-asan -j"$jobs" &&
        background_job build-tsan cmake --build build-tsan -j"$jobs" --target pentrix_tests
}
in_background later_builds
builds=$group

debug_stages

stage "static analysis"
tools/static-analysis.sh build-tests

stage "package"
tests/package-test.sh build-tests

# The Windows editor, cross-built with mingw-w64 and zipped; its portable suites and the editor
# itself under wine. Before the ALSA lane, which runs the Windows build's MIDI check.
await_job build-windows "$builds" "the build"
stage "Windows"
tests/windows-test.sh build-windows

# The MIDI code on a real ALSA sequencer (in a virtual machine), the editor driven as a user would.
# Its guest keeps one core busy for minutes: it runs beside the sanitizer stages, which need one.
stage "ALSA lane, in the background (its output comes at the end)"
in_background background_job alsa-lane tests/alsa-lane.sh build-tests
lane=$group

await_job build-asan "$builds" "the build"
stage "sanitizer suites"
run_ctest build-asan

stage "fuzz"
tools/run-fuzzers.sh 20 build-asan

await_job build-tsan "$builds" "the build"
stage "ThreadSanitizer suites"
# Every suite listed must still select tests: a renamed one fails here instead of dropping out.
tsan_suites=(Connection ModuleConnection PortChanges PanelHistory PanelThreading Commands MainPanel MidiInbox GuardedMidiOutput StartupPreload VirtualMidiBus
    VirtualMidiPorts)
tsan_listed=$(ctest --test-dir build-tsan -N)
for suite in "${tsan_suites[@]}"; do
    grep -Eq "Test +#[0-9]+: $suite\." <<<"$tsan_listed" || { echo "build-tsan: no tests in suite $suite"; exit 1; }
done
run_ctest build-tsan --no-tests=error -R "^($(IFS='|' && echo "${tsan_suites[*]}"))\."

stage "ALSA lane"
lane_status=0
job_status alsa-lane "$lane" || lane_status=$?
cat "$logs/alsa-lane.log"
[ "$lane_status" = 0 ] || { echo "the ALSA lane failed"; exit 1; }
await_job alsa-lane "$lane" "the ALSA lane"
await_job third-party "$third_party" "the third-party libraries"
stage "all tests passed"
