#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the benchmarks in the Release build (build-release, shared with
# tools/run-editor.sh) and runs them all, in a virtual display. Prints one table, each figure beside
# its reference measured in the same run and its goal, and writes it as Markdown to
# build-release/benchmarks.md. What each program printed besides is kept in build-release/bench-logs.
# Figures depend on the machine and on what else it is doing: run it on an otherwise idle one.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/virtual-display.sh
. tools/virtual-display.sh

tools/setup.sh

dir=build-release
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPENTRIX_BUILD_TESTS=OFF -DPENTRIX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target pentrix-startup-bench pentrix-midi-bench pentrix-codec-bench \
    pentrix-travel-bench

bench=$dir/bench
logs=$dir/bench-logs
rows=$logs/rows.txt
mkdir -p "$logs"
: >"$rows"

# name, command...: the program's table rows are kept, all else goes to its log.
run() {
    local name=$1
    shift
    echo "running $name ..." >&2
    if ! "$@" >"$logs/$name.out" 2>"$logs/$name.log"; then
        echo "$name failed; see $logs/$name.log" >&2
    fi
    grep '^ROW|' "$logs/$name.out" >>"$rows" || silent="$silent $name"
}
silent=""

display=(xvfb-run -a -s "-screen 0 $xvfb_screen")
run startup "${display[@]}" "$bench/pentrix-startup-bench" 15
run midi "${display[@]}" "$bench/pentrix-midi-bench_artefacts/Release/pentrix-midi-bench"
run codec "$bench/pentrix-codec-bench_artefacts/Release/pentrix-codec-bench" --benchmark_min_time=0.2
run travel "${display[@]}" "$bench/pentrix-travel-bench_artefacts/Release/pentrix-travel-bench"

header="Benchmark|Figure|Reference (same run)|Goal|Result"

# Plain text, columns padded to their widest cell, and the same as Markdown.
{
    echo "$header"
    sed 's/^ROW|//' "$rows"
} | awk -F'|' '
    { for (c = 1; c <= NF; ++c) { cell[NR, c] = $c; if (length($c) > width[c]) width[c] = length($c) } }
    END {
        for (r = 1; r <= NR; ++r) {
            line = ""
            for (c = 1; c <= NF; ++c) line = line sprintf("%-" width[c] "s  ", cell[r, c])
            print line
            if (r == 1) {
                line = ""
                for (c = 1; c <= NF; ++c) { dashes = sprintf("%" width[c] "s", ""); gsub(/ /, "-", dashes); line = line dashes "  " }
                print line
            }
        }
    }'

{
    echo "| ${header//|/ | } |"
    echo "|---|---|---|---|---|"
    sed -e 's/^ROW|//' -e 's/|/ | /g' -e 's/^/| /' -e 's/$/ |/' "$rows"
} >"$dir/benchmarks.md"
echo
echo "Written to $dir/benchmarks.md"

if [ -n "$silent" ]; then
    echo "These benchmarks printed no figures:$silent; see $logs" >&2
    exit 1
fi
