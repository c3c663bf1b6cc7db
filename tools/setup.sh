#!/usr/bin/env bash
# Installs what building, running and testing the editor need, on Debian, where missing;
# packages given as arguments too.
set -euo pipefail

packages=(
    cmake make g++ clang-14 libclang-rt-14-dev pkg-config
    juce-modules-source libpugixml-dev libpng-dev libgtest-dev libbenchmark-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    xvfb xauth
    dpkg-dev file desktop-file-utils appstream
    clang-tidy cppcheck
)
# Callers that need more (tests/alsa-lane.sh) name it as arguments.
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # sudo resets the environment, so the non-interactive setting is passed inside it.
    as_root=(env DEBIAN_FRONTEND=noninteractive)
    [ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
