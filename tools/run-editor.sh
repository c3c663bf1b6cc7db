#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running the editor need where missing (no test, analysis or benchmark
# tools), builds the editor alone and starts it (in a virtual display when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/virtual-display.sh
. tools/virtual-display.sh

tools/setup.sh --editor
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPENTRIX_BUILD_TESTS=OFF -DPENTRIX_BUILD_BENCHMARKS=OFF
cmake --build build-release -j"$(nproc)" --target Pentrix_MidiConfig

editor=build-release/Pentrix_MidiConfig_artefacts/Release/Pentrix_MidiConfig
if [ -n "${DISPLAY:-}" ]; then
    exec "$editor"
else
    echo "No DISPLAY: starting the editor in a virtual display (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 $xvfb_screen" "$editor"
fi
