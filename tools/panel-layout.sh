#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the panel's named coordinates and colours from src/app/PanelLayout.h as shell
# assignments, for scripts to eval: layout_NAME_x/_y/_w/_h for rectangles (command buttons by their
# variable name), layout_NAME_x/_y for points, layout_NAME=RRGGBB for colours, layout_NAME for numbers.
#
# Usage: tools/panel-layout.sh [HEADER]
set -euo pipefail
header=${1:-"$(dirname "$0")/../src/app/PanelLayout.h"}

awk '
function emit(name, values, n, i, parts, keys) {
    n = split(values, parts, /, */)
    split("x y w h", keys, " ")
    for (i = 1; i <= n; ++i) printf "layout_%s_%s=%d\n", name, keys[i], parts[i]
}
# inline const juce::Rectangle<int> table {66, 230, 468, 266};
# inline const juce::Point<int> badgeLeft {369, 100}, badgeRight {520, 100};
/^inline const juce::(Rectangle|Point)<int> / {
    line = $0
    sub(/^inline const juce::[A-Za-z]+<int> /, "", line)
    while (match(line, /[A-Za-z_][A-Za-z0-9_]* \{[-0-9, ]+\}/)) {
        item = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        name = item; sub(/ .*/, "", name)
        values = item; sub(/^[^{]*\{/, "", values); sub(/\}.*/, "", values)
        emit(name, values)
    }
    next
}
# inline const CommandButton save {"save", "save to disk", {74, 500, 140, 20}, lighterRed};
/^inline const CommandButton / {
    name = $4
    values = $0; sub(/^.*, \{/, "", values); sub(/\}.*/, "", values)
    emit(name, values)
    next
}
# constexpr juce::uint32 fill = 0xffeeefea;
/^constexpr juce::uint32 / {
    name = $3; value = toupper(substr($5, 5, 6))
    printf "layout_%s=%s\n", name, value
    next
}
# constexpr int colourTolerance = 3;
/^constexpr int / {
    name = $3; value = $5; sub(/;.*/, "", value)
    printf "layout_%s=%d\n", name, value
}
' "$header"
