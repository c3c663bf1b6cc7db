#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build folder (default build-release, shared with
# tools/run-editor.sh; the test command passes its debug build to spare a build of JUCE) and checks it as a user's system would meet it: what it holds and depends on, that its desktop
# entry and AppStream metadata validate, that it installs, and that the installed editor starts.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/lib/common.sh
. tests/lib/common.sh

dir=${1:-build-release}
id=org.pentrix.MidiConfig
# Any failure ends the test at once.
fail() {
    echo "package-test: $*" >&2
    exit 1
}

[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPENTRIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target Pentrix_MidiConfig pentrix-module-sim
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/pentrix-midiconfig_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single package: ${debs[*]}"; fi
deb=${debs[0]}
echo "=== $deb"

files=(
    usr/bin/pentrix-midiconfig
    usr/bin/pentrix-module-sim
    "usr/share/applications/$id.desktop"
    "usr/share/icons/hicolor/256x256/apps/$id.png"
    "usr/share/metainfo/$id.metainfo.xml"
    usr/share/doc/pentrix-midiconfig/copyright
)
contents=$(dpkg-deb -c "$deb")
for file in "${files[@]}"; do
    grep -q " \./$file\$" <<<"$contents" || fail "$file is not in the package"
done

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
dependencies=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
# Linked: C and C++ runtimes, ALSA, FreeType; opened by JUCE at run time: the X libraries.
for package in libc6 libstdc++6 libasound2 libfreetype6 libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2; do
    grep -Fxq "$package" <<<"$dependencies" || fail "Depends does not name $package: $depends"
done
[ "$(field Section)" = sound ] || fail "Section is \"$(field Section)\", not sound"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 1 ] || fail "no long description"
echo "Depends: $depends"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Installed into a scratch root with its own package database; dependencies are checked against
# this machine's packages by a dry run of the ordinary install.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Neither needs root: the dry run changes nothing, and the scratch root is the caller's own.
dpkg --force-not-root --dry-run -i "$deb" >"$scratch/dry-run.log" 2>&1 ||
    { cat "$scratch/dry-run.log"; fail "the package does not install on this machine"; }
dpkg --force-not-root --root="$root" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg -i failed"; }
for file in "${files[@]}"; do
    [ -s "$root/$file" ] || fail "$file did not land in the scratch root"
done
dpkg --root="$root" -L pentrix-midiconfig | grep -qx "/usr/bin/pentrix-midiconfig" || fail "dpkg does not list the editor"

editor=$root/usr/bin/pentrix-midiconfig
for program in "$editor" "$root/usr/bin/pentrix-module-sim"; do
    [ -x "$program" ] || fail "$program is not executable"
    file -b "$program" | grep -q ", stripped" || fail "$program is not stripped"
    ! ldd "$program" | grep "not found" || fail "$program misses libraries"
done
file -b "$root/usr/share/icons/hicolor/256x256/apps/$id.png" | grep -q "PNG image data, 256 x 256" || fail "the icon is not a 256x256 PNG"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"

# The installed editor must come up and stay up until it is stopped.
status=0
xvfb-run -a -s "-screen 0 $xvfb_screen" timeout -k 5 4 "$editor" >"$scratch/editor.log" 2>&1 || status=$?
[ $status -eq 124 ] || { cat "$scratch/editor.log"; fail "the installed editor ended by itself (status $status)"; }

echo "package-test: the package holds, installs and starts the editor"
