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
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The lane's packages too, so that nothing is installed while builds run beside the tests.
tools/setup.sh qemu-system-x86 busybox-static alsa-utils cpio

jobs=$(nproc)
screen="-screen 0 1024x768x24"
logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"

stage() { echo "=== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tools/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"

# Sanitizer builds: optimised a little and with line tables only, which the reports need and which
# compile far faster than full debug information.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only")
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Debug -DPENTRIX_BUILD_BENCHMARKS=ON >/dev/null
# The same build carries the fuzzers' coverage instrumentation, so they need no JUCE build of their own.
cmake -S . -B build-asan "${sanitizer_flags[@]}" -DPENTRIX_FUZZ=ON >/dev/null
# ThreadSanitizer runs only the tests where the MIDI thread meets the message thread, so only the
# test runner is built.
cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DPENTRIX_SANITIZE=thread >/dev/null

stage "build-tests"
cmake --build build-tests -j"$jobs"

# name command...: runs in the background; its status lands in build-logs/name.status.
background_build() {
    local name=$1 status=0
    shift
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    echo "$status" >"$logs/$name.status"
    return "$status"
}
# A process group of their own (set -m), so that a failure stops every build of it.
set -m
(
    set +e
    background_build build-asan cmake --build build-asan -j"$jobs" &&
        background_build build-windows tools/windows/build.sh build-windows &&
        background_build build-tsan cmake --build build-tsan -j"$jobs" --target pentrix_tests
) &
builds=$!
set +m
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT

await_build() {
    local name=$1
    while [ ! -f "$logs/$name.status" ]; do
        kill -0 "$builds" 2>/dev/null || break
        sleep 2
    done
    if [ "$(cat "$logs/$name.status" 2>/dev/null)" != 0 ]; then
        tail -n 80 "$logs/$name.log" 2>/dev/null || true
        echo "$name: the build failed (whole output in $logs/$name.log)"
        exit 1
    fi
    stage "$name built"
}

run_ctest() { xvfb-run -a -s "$screen" ctest --test-dir "$@" --output-on-failure -j1; }

stage "debug suites"
run_ctest build-tests
stage "recovery test"
tests/recovery-test.sh build-tests

stage "static analysis"
tools/static-analysis.sh build-tests

await_build build-asan
stage "sanitizer suites"
run_ctest build-asan

stage "fuzz"
tools/run-fuzzers.sh 20 build-asan

stage "package"
tests/package-test.sh build-tests

# The Windows editor, cross-built with mingw-w64 and zipped; its portable suites and the editor
# itself under wine. Before the ALSA lane, which runs the Windows build's MIDI check.
await_build build-windows
stage "Windows"
tests/windows-test.sh build-windows

# The MIDI code on a real ALSA sequencer (in a virtual machine), the editor driven as a user would.
stage "ALSA lane"
tests/alsa-lane.sh build-tests

await_build build-tsan
stage "ThreadSanitizer suites"
# Every suite listed must still select tests: a renamed one fails here instead of dropping out.
tsan_suites=(Connection ModuleConnection PortChanges PanelHistory PanelThreading Commands MainPanel MidiInbox GuardedMidiOutput StartupPreload VirtualMidiBus
    VirtualMidiPorts)
tsan_listed=$(ctest --test-dir build-tsan -N)
for suite in "${tsan_suites[@]}"; do
    grep -Eq "Test +#[0-9]+: $suite\." <<<"$tsan_listed" || { echo "build-tsan: no tests in suite $suite"; exit 1; }
done
run_ctest build-tsan --no-tests=error -R "^($(IFS='|' && echo "${tsan_suites[*]}"))\."
stage "all tests passed"
