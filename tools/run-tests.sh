#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test: a plain debug build, one with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run), the Windows build
# under wine, the ALSA lane (the Windows build's MIDI too), the package, short fuzz runs and the
# threading tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh
root=$(pwd)

tools/setup.sh

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    echo "=== $dir"
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    xvfb-run -a -s "-screen 0 $xvfb_screen" ctest --test-dir "$dir" --output-on-failure -j1
}

run_suite build-tests -DCMAKE_BUILD_TYPE=Debug -DPENTRIX_BUILD_BENCHMARKS=ON
tests/recovery-test.sh build-tests

echo "=== static analysis"
tools/static-analysis.sh build-tests

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tools/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp"
# Sanitizer builds: optimised a little and with line tables only, which the reports need and which
# compile far faster than full debug information.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only")
# The same build carries the fuzzers' coverage instrumentation, so they need no JUCE build of their own.
run_suite build-asan "${sanitizer_flags[@]}" -DPENTRIX_FUZZ=ON

# The Windows editor, cross-built with mingw-w64 and zipped; its portable suites and the editor
# itself under wine. Before the ALSA lane, which runs the Windows build's MIDI check.
echo "=== Windows"
tests/windows-test.sh build-windows

# The MIDI code on a real ALSA sequencer (in a virtual machine), the editor driven as a user would.
echo "=== ALSA lane"
tests/alsa-lane.sh build-tests

echo "=== package"
tests/package-test.sh build-tests

echo "=== fuzz"
tools/run-fuzzers.sh 20 build-asan

# ThreadSanitizer on the tests where the MIDI thread meets the message thread. JUCE built with it
# takes minutes, so only the test runner is built and only those suites run.
echo "=== build-tsan"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"
cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DPENTRIX_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target pentrix_tests
# Every suite listed must still select tests: a renamed one fails here instead of dropping out.
tsan_suites=(Connection ModuleConnection PortChanges PanelHistory PanelThreading Commands MainPanel MidiInbox GuardedMidiOutput StartupPreload VirtualMidiBus
    VirtualMidiPorts)
tsan_listed=$(ctest --test-dir build-tsan -N)
for suite in "${tsan_suites[@]}"; do
    grep -Eq "Test +#[0-9]+: $suite\." <<<"$tsan_listed" || { echo "build-tsan: no tests in suite $suite"; exit 1; }
done
xvfb-run -a -s "-screen 0 $xvfb_screen" ctest --test-dir build-tsan --output-on-failure -j1 --no-tests=error \
    -R "^($(IFS='|' && echo "${tsan_suites[*]}"))\."
