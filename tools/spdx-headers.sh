#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence's SPDX line at the top of every source, CMake file and script of the project
# (after a #! line) where it is missing; with --check only lists the files that miss it and fails.
#
# Usage: tools/spdx-headers.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

readonly identifier="SPDX-License-Identifier: GPL-3.0-or-later"
missing=0
while IFS= read -r file; do
    head -3 "$file" | grep -q "$identifier" && continue
    missing=$((missing + 1))
    if [ "${1:-}" = --check ]; then
        echo "no SPDX line: $file"
        continue
    fi
    case $file in
        *.cpp | *.h | *.in) comment="// $identifier" ;;
        *) comment="# $identifier" ;;
    esac
    if head -1 "$file" | grep -q '^#!'; then
        sed -i "1a $comment" "$file"
    else
        sed -i "1i $comment" "$file"
    fi
done < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.h.in' '*.cmake' '*CMakeLists.txt' '*.sh')

[ "${1:-}" != --check ] || [ "$missing" -eq 0 ]
