#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles the Windows editor and its test runner with mingw-w64 (one JUCE library for both)
# and packages the editor as a zip: BUILD_DIR/pentrix-midiconfig-VERSION-windows-x64.zip.
# The third-party libraries are built once into BUILD_DIR/third-party (tools/windows/build-third-party.sh).
#
# Usage: tools/windows/build.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."

dir=$(realpath -m "${1:-build-windows}")
tools/setup.sh
tools/windows/build-third-party.sh "$dir"
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DPENTRIX_THIRD_PARTY_PREFIX="$dir/third-party/prefix" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target Pentrix_MidiConfig pentrix_tests
rm -f "$dir"/*.zip
(cd "$dir" && cpack -G ZIP >/dev/null)
ls "$dir"/*.zip
