#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the README's pictures into docs/images/ under Xvfb:
#   editor.png            the editor's real window as it opens (Linux);
#   editor-connected.png  the panel connected to the simulated module, preset 3 received and shown;
#   focus-ring.png        the focus ring on a port list, a preset button and a command button.
#
# Usage: tools/render-screenshots.sh [BUILD_DIR]   (default build-tests, a build with the tests)
# shellcheck disable=SC2154 # layout_* come from tests/lib/common.sh
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-tests}
[ -n "${PENTRIX_SCREENSHOTS_XVFB:-}" ] || tools/setup.sh
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh
run_in_xvfb PENTRIX_SCREENSHOTS_XVFB "$(pwd)/tools/render-screenshots.sh" "$dir"
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j"$(nproc)" --target Pentrix_MidiConfig connected-panel-shot focus-ring-shot
images=docs/images
mkdir -p "$images"

editor=$(ls "$dir"/Pentrix_MidiConfig_artefacts/*/Pentrix_MidiConfig)
"$editor" >/dev/null 2>&1 &
editor_pid=$!
trap 'kill "$editor_pid" 2>/dev/null || true' EXIT

# The window has no frame (no window manager); it is shot once its badge is drawn.
screen=$(mktemp --suffix=.png)
badge_drawn() { find_panel && shows_colour "$screen" "$layout_inactiveRed" "$layout_badgeLeft_x" "$layout_badgeLeft_y"; }
wait_for 20 badge_drawn || {
    echo "the editor's window did not appear" >&2
    exit 1
}
convert "$screen" -crop "${layout_panel_w}x${layout_panel_h}+$panel_x+$panel_y" +repage "$images/editor.png"
chmod 644 "$images/editor.png"
rm -f "$screen"

shot_tool=$(ls "$dir"/tests/connected-panel-shot_artefacts/*/connected-panel-shot)
"$shot_tool" "$images/editor-connected.png"
ring_tool=$(ls "$dir"/tests/focus-ring-shot_artefacts/*/focus-ring-shot)
"$ring_tool" "$images/focus-ring.png"
ls -l "$images"
