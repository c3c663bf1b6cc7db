#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows editor, built with mingw-w64 and run under wine in a virtual display:
#   a) the test suites that do not need Linux, in the test runner built for Windows;
#   b) the editor itself, as a user meets it: its window and its size, the badge and the table
#      drawn as the Linux tests expect at the same points, and "save to disk" opening Windows'
#      save dialog, through which a file of the nine presets is written.
# Screenshots are kept in BUILD_DIR/windows-test/.
#
# Usage: tests/windows-test.sh [BUILD_DIR]   (default build-windows; tools/windows/build.sh builds it)
# shellcheck disable=SC2154 # layout_* come from tests/lib/common.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh

dir=$(realpath -m "${1:-build-windows}")
[ -n "${PENTRIX_WINDOWS_TEST_XVFB:-}" ] || tools/windows/build.sh "$dir"
run_in_xvfb PENTRIX_WINDOWS_TEST_XVFB "$root/tests/windows-test.sh" "$dir"

export WINEPREFIX=$dir/wine
run=$dir/windows-test
rm -rf "$run"
mkdir -p "$run"

# One wine server for every program of this run (the prefix is made first); it ends with the run.
tools/windows/wine-run.sh wineboot >/dev/null 2>&1
wineserver --wait
wineserver --persistent=30
trap 'wineserver --kill 2>/dev/null || true' EXIT

echo "=== a) the portable test suites under wine"
ctest --test-dir "$dir" --output-on-failure || fail "the test runner built for Windows"

echo "=== b) the editor under wine"
editor=$(ls "$dir"/Pentrix_MidiConfig_artefacts/*/Pentrix_MidiConfig.exe)
(cd "$run" && exec "$root/tools/windows/wine-run.sh" "$editor") >"$run/editor.log" 2>&1 &
disown

# Wine's desktop shows the window where Windows would: its content, the 600x650 panel, at the
# position the editor asks for, (20, 60), inside wine's frame and title bar.
panel_x=20 panel_y=60
# Panel points (x y) and the colour each must show, as the Linux panel tests check them.
check_points() {
    local shot=$1 what=$2 colour=$3
    shift 3
    local bad=""
    while [ $# -gt 0 ]; do
        local actual
        actual=$(pixel "$shot" "$1" "$2")
        near "$actual" "$colour" || bad+=" ($1, $2) is $actual"
        shift 2
    done
    if [ -z "$bad" ]; then pass "$what: #$colour"; else fail "$what is not #$colour:$bad (see $shot)"; fi
}

shot=$run/editor.png
panel_drawn() { shows_colour "$shot" "$layout_fill" 10 10 && shows_colour "$shot" "$layout_inactiveRed" "$layout_badgeLeft_x" "$layout_badgeLeft_y"; }
wait_for 60 panel_drawn || true
check_points "$shot" "the panel's fill, its corners inside the window" "$layout_fill" 0 0 599 0 0 649 599 649 \
    10 10 590 10 10 640 590 630 30 300 570 300
outside=""
for at in "-1 -1" "600 649" "599 650" "-1 325"; do
    # shellcheck disable=SC2086 # two coordinates
    near "$(pixel "$shot" $at)" "$layout_fill" && outside+=" ($at)"
done
if [ -z "$outside" ]; then pass "the window's content is 600x650"; else fail "the panel goes on past 600x650 at$outside"; fi
check_points "$shot" "the backdrop" "$layout_backdrop" 80 100 500 80 300 553 62 400 537 400
check_points "$shot" "the inactive badge" "$layout_inactiveRed" "$layout_badgeLeft_x" "$layout_badgeLeft_y" \
    "$layout_badgeRight_x" "$layout_badgeRight_y"
check_points "$shot" "table rows 1 and 3" "$layout_firstRowFill" 206 270 206 314
check_points "$shot" "table rows 2 and 4" "$layout_secondRowFill" 206 292 206 336

# "save to disk" opens Windows' save dialog, inside wine's desktop, so it is found by what it
# covers; the click has put the keyboard in wine's desktop and the dialog's name field has the
# focus, so a name typed then is where the nine presets are written.
saved=$run/smoke-presets.xml
save_x=$((layout_save_x + layout_save_w / 2)) save_y=$((layout_save_y + layout_save_h / 2))
xdotool mousemove $((panel_x + save_x - 4)) $((panel_y + save_y - 4)) sleep 0.3 \
    mousemove $((panel_x + save_x)) $((panel_y + save_y)) sleep 0.3 click 1
covered=0
deadline=$((SECONDS + 20))
while [ "$covered" -lt 60000 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    import -window root "$run/dialog.png"
    covered=$(compare -metric AE -fuzz 5% "$shot" "$run/dialog.png" null: 2>&1 || true)
    covered=${covered%%[^0-9]*}
done
if [ "$covered" -ge 60000 ]; then
    pass "save to disk opens a dialog ($covered pixels covered)"
    sleep 0.5
    xdotool type --delay 30 "Z:${saved//\//\\}"
    xdotool key Return
    wait_for 15 file_not_empty "$saved" || true
    if [ "$(grep -c '<ITEM ' "$saved" 2>/dev/null)" = 90 ]; then
        pass "the dialog saves the nine presets to the name typed in ($saved)"
    else
        import -window root "$run/typed.png"
        fail "no preset file at $saved after typing its name into the dialog (see $run/typed.png)"
    fi
else
    fail "save to disk opened no dialog within 20 s (see $run/dialog.png)"
fi

echo "=== c) the zip"
zip=$(ls "$dir"/pentrix-midiconfig-*-windows-x64.zip)
listing=$(cmake -E tar tf "$zip")
top=$(basename "$zip" .zip)
for file in Pentrix_MidiConfig.exe README.txt LICENSE.txt licenses/juce-modules-source/copyright \
    licenses/libpng/copyright licenses/libjpeg/copyright licenses/pugixml/copyright licenses/zlib/copyright \
    licenses/mingw-w64-x86-64-dev/copyright licenses/gcc-mingw-w64-base/copyright; do
    grep -Fxq "$top/$file" <<<"$listing" || fail "$zip does not hold $top/$file"
done
(cd "$run" && cmake -E tar xf "$zip")
exe=$run/$top/Pentrix_MidiConfig.exe
# Windows' own DLLs only: no runtime or library DLL has to travel with it.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sed 's/\.dll$//' |
    grep -vxE 'advapi32|comdlg32|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|version|wininet|winmm|ws2_32|wsock32' || true)
if [ -z "$dlls" ]; then
    pass "$(basename "$zip"): the editor ($(($(stat -c %s "$exe") / 1024)) KiB), how to start it, the licences; the editor needs Windows' own DLLs only"
else
    fail "the zipped editor needs DLLs that Windows does not have: $dlls"
fi

echo "windows-test: $failures failed; screenshots in $run"
[ "$failures" -eq 0 ]
