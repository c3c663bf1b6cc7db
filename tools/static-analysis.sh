#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) and cppcheck over the project's own sources; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-tests}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first"; exit 1; }

sources=$(git ls-files 'src/*.cpp' 'tools/*.cpp' 'tests/*.cpp')

echo "=== clang-tidy"
# shellcheck disable=SC2086
clang-tidy -p "$build" --quiet $sources

echo "=== cppcheck"
cppcheck --project="$build/compile_commands.json" --file-filter='*/src/*' --file-filter='*/tools/*' \
    --file-filter='*/tests/*' -i "$build" --enable=warning,performance,portability --inline-suppr \
    --suppressions-list=tools/cppcheck.supp --error-exitcode=1 --quiet -j"$(nproc)"
echo "static analysis: clean"
