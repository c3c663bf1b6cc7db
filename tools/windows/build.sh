#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles the Windows editor, its test runner and its MIDI check with mingw-w64 (one JUCE
# library for all) and packages the editor as a zip: BUILD_DIR/pentrix-midiconfig-VERSION-windows-x64.zip.
# Targets named after the build folder are built alone, without the zip.
# The third-party libraries are built once into BUILD_DIR/third-party (tools/windows/build-third-party.sh).
#
# Usage: tools/windows/build.sh [BUILD_DIR [TARGET...]]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."

dir=$(realpath -m "${1:-build-windows}")
[ $# -eq 0 ] || shift
targets=("$@")
tools/setup.sh
tools/windows/build-third-party.sh "$dir"
# The framework's headers precompiled for our sources and the tests: a quarter less compiler time
# (212 s of CPU instead of 278 s). Every source is compiled without them in a Linux build, which
# catches a forgotten include; the Windows-only lines include the same framework headers.
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DPENTRIX_THIRD_PARTY_PREFIX="$dir/third-party/prefix" "-DPENTRIX_PRECOMPILE_HEADERS=sources;tests" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
    exit 0
fi
cmake --build "$dir" -j"$(nproc)" --target Pentrix_MidiConfig pentrix_tests win-midi-check
rm -f "$dir"/*.zip
(cd "$dir" && cpack -G ZIP >/dev/null)
ls "$dir"/*.zip
