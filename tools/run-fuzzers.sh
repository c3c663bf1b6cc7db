#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each fuzz target for the given number of seconds (default 600), all at once, on a corpus
# kept in the build folder and topped up from tests/fuzz/corpus. Builds them in build-fuzz, or in
# the folder given second, which must be configured with -DPENTRIX_FUZZ=ON (the test command
# reuses its sanitizer build so). A third argument, fuzz-midi-input, fuzz-preset-file or
# fuzz-kept-work, runs only that target. Fails on any crash, leak, time-out, sanitizer report or
# broken check; what broke it is kept in <build>/fuzz-runs/<target>/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
dir=${2:-build-fuzz}
only=${3:-}

if [ "$dir" = build-fuzz ]; then
    # Line tables are enough for the sanitizers' stack traces and cost far less to compile than -g.
    flags="-O1 -gline-tables-only -DNDEBUG"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DPENTRIX_FUZZ=ON -DPENTRIX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target fuzz-midi-input fuzz-preset-file fuzz-kept-work fuzz-make-seeds

# The preset-file shapes of 1 MB are written for each run rather than kept in the repository.
shapes="$dir/fuzz-runs/limit-shapes"
rm -rf "$shapes"
"$dir/tests/fuzz/fuzz-make-seeds" --limit-shapes "$shapes"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tools/ubsan.supp"

# target, max_len, seconds one input may take, seed files...
start() {
    local target=$1 maxLen=$2 timeout=$3
    shift 3
    local work="$dir/fuzz-runs/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$@" "$work/corpus/"
    local options=(-max_total_time="$seconds" -max_len="$maxLen" -timeout="$timeout" -rss_limit_mb=1024
        -print_final_stats=1 -artifact_prefix="$root/$work/artifacts/")
    [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
    "$dir/tests/fuzz/$target" "${options[@]}" "$work/corpus" >"$work/log.txt" 2>&1
}

# Any input that takes longer than its time limit is a finding. Preset files reach past the 1 MB
# limit, where the reader must refuse them before doing any real work.
runs=()
if [ -z "$only" ] || [ "$only" = fuzz-midi-input ]; then
    start fuzz-midi-input 300 2 tests/fuzz/corpus/midi/* &
    runs+=("fuzz-midi-input $!")
fi
if [ -z "$only" ] || [ "$only" = fuzz-preset-file ]; then
    start fuzz-preset-file $((1024 * 1024 + 4096)) 3 tests/fuzz/corpus/preset-file/* "$shapes"/* tests/fixtures/*.* \
        tests/fixtures/earlier-build/*.xml resources/config_table.xml &
    runs+=("fuzz-preset-file $!")
fi
# Kept work may be 16 MB, but its shapes at the limits are the preset file's, fuzzed above: small
# inputs reach every branch of its own.
if [ -z "$only" ] || [ "$only" = fuzz-kept-work ]; then
    start fuzz-kept-work $((256 * 1024)) 3 tests/fuzz/corpus/kept-work/* &
    runs+=("fuzz-kept-work $!")
fi
[ ${#runs[@]} -gt 0 ] || { echo "no fuzz target called $only"; exit 2; }

status=0
for run in "${runs[@]}"; do
    # shellcheck disable=SC2086 # a name and a process id
    set -- $run
    log="$dir/fuzz-runs/$1/log.txt"
    if ! wait "$2" || grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:|check failed:' "$log"; then
        tail -n 60 "$log"
        echo "$1: FAILED; the input is in $dir/fuzz-runs/$1/artifacts"
        status=1
    fi
    executions=$(grep -Eo 'number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
    echo "$1: $executions executions in ${seconds} s"
done
exit $status
