#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, on Debian and where missing, what building and testing the editor need; with --editor
# only what building and running the editor needs. Packages given as arguments too.
#
# Usage: tools/setup.sh [--editor] [PACKAGE...]
set -euo pipefail

# Building the editor and starting it, in a virtual display when there is none.
editor_packages=(
    cmake make g++ pkg-config
    juce-modules-source libpugixml-dev libpng-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    xvfb xauth
)
# The tests, the sanitizer and fuzz builds, the benchmarks, analysis and the Debian package.
test_packages=(
    clang-14 libclang-rt-14-dev libgtest-dev libbenchmark-dev
    dpkg-dev file desktop-file-utils appstream
    clang-tidy cppcheck shellcheck
)
# The Windows build (tools/windows/build.sh) and its tests under wine; dpkg-dev fetches the
# source packages of the libraries that Debian has no mingw build of.
windows_packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
    wine wine64 xdotool imagemagick
)

packages=("${editor_packages[@]}")
everything=1
if [ "${1:-}" = --editor ]; then
    everything=0
    shift
else
    packages+=("${test_packages[@]}" "${windows_packages[@]}")
fi
# Callers that need more (tests/alsa-lane.sh) name it as arguments.
packages+=("$@")

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs deb-src entries: those of Debian's own archives and suites that apt uses.
deb_src=/etc/apt/sources.list.d/pentrix-deb-src.sources
added_sources=0
if [ "$everything" = 1 ] && [ ! -f "$deb_src" ]; then
    stanzas=$(sed -n 's/^Types: deb$/Types: deb-src/; /^Types: deb-src$\|^URIs:\|^Suites:\|^Components:\|^Signed-By:\|^$/p' \
        /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    lines=$(sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true)
    if grep -q 'deb-src' <<<"$stanzas"; then
        echo "Adding deb-src entries: $deb_src"
        $sudo tee "$deb_src" <<<"$stanzas" >/dev/null
    elif [ -n "$lines" ]; then
        deb_src=/etc/apt/sources.list.d/pentrix-deb-src.list
        echo "Adding deb-src entries: $deb_src"
        $sudo tee "$deb_src" <<<"$lines" >/dev/null
    fi
    added_sources=1
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ] || [ "$added_sources" = 1 ]; then
    $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # sudo resets the environment, so the non-interactive setting is passed inside it.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
