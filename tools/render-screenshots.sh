#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the README's pictures into docs/images/ under Xvfb:
#   editor.png            the editor's real window as it opens (Linux);
#   editor-connected.png  the panel connected to the simulated module, preset 3 received and shown.
#
# Usage: tools/render-screenshots.sh [BUILD_DIR]   (default build-tests, a build with the tests)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-tests}
tools/setup.sh
if [ -z "${PENTRIX_SCREENSHOTS_XVFB:-}" ]; then
    exec env PENTRIX_SCREENSHOTS_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$(pwd)/tools/render-screenshots.sh" "$dir"
fi
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j"$(nproc)" --target Pentrix_MidiConfig connected-panel-shot
images=docs/images
mkdir -p "$images"

editor=$(ls "$dir"/Pentrix_MidiConfig_artefacts/*/Pentrix_MidiConfig)
"$editor" >/dev/null 2>&1 &
editor_pid=$!
trap 'kill "$editor_pid" 2>/dev/null || true' EXIT

# The window is 600x650 with no frame (no window manager); it is shot once its badge is drawn.
shot=$(mktemp --suffix=.png)
for _ in $(seq 100); do
    sleep 0.2
    window=$(xdotool search --onlyvisible --name '^Pentrix_MidiConfig$' | head -1) || continue
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -eq 600 ] && [ "$HEIGHT" -eq 650 ] || continue
    import -window root -crop "600x650+$X+$Y" +repage "$shot"
    [ "$(convert "$shot" -format '%[hex:p{369,100}]' info:)" = B92025 ] && break
done
[ "$(convert "$shot" -format '%[hex:p{369,100}]' info:)" = B92025 ] || {
    echo "the editor's window did not appear" >&2
    exit 1
}
chmod 644 "$shot"
mv "$shot" "$images/editor.png"

"$dir"/tests/connected-panel-shot_artefacts/*/connected-panel-shot "$images/editor-connected.png"
ls -l "$images"
