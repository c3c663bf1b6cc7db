#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy (checks in .clang-tidy) and cppcheck over the project's own sources, shellcheck over its
# scripts, and the SPDX line in every file that needs one; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-tests}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first"; exit 1; }

sources=$(git ls-files 'src/*.cpp' 'tools/*.cpp')

echo "=== framework modules in src/protocol and src/core"
# The protocol needs no framework at all, so that the fuzzer and any tool can take it alone.
if grep -rnE '#include <juce_' src/protocol; then
    echo "src/protocol includes a framework module"
    exit 1
fi
# The core builds on juce_core alone; a component or port module there would pull the GUI in.
if grep -rnE '#include <juce_(events|data_structures|graphics|gui_[a-z_]+|audio_[a-z_]+)/' src/core; then
    echo "src/core includes a framework module beyond juce_core"
    exit 1
fi

echo "=== one namespace per folder"
# What a folder declares lives in pentrix::<folder>; Main.cpp alone starts the application from the
# global namespace.
missing=0
for file in $(git ls-files 'src/*.h' 'src/*.cpp' | grep -vx 'src/app/Main.cpp'); do
    folder=$(basename "$(dirname "$file")")
    if ! grep -qE "^namespace pentrix::$folder(::[A-Za-z]+)?\$" "$file"; then
        echo "$file is not in pentrix::$folder"
        missing=1
    fi
done
[ "$missing" = 0 ] || exit 1

echo "=== clang-tidy"
# One file per process, as many at once as there are cores.
# shellcheck disable=SC2086
printf '%s\n' $sources | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet

echo "=== cppcheck"
cppcheck --project="$build/compile_commands.json" --file-filter='src/*' --file-filter='tools/*' \
    --file-filter='tests/*' --enable=warning,performance,portability --inline-suppr \
    --suppressions-list=tools/cppcheck.supp --error-exitcode=1 --quiet -j"$(nproc)"
echo "=== shellcheck"
# shellcheck disable=SC2046 # one argument per script
shellcheck -x $(git ls-files '*.sh')

echo "=== SPDX lines"
tools/spdx-headers.sh --check
echo "static analysis: clean"
