#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the static Windows libraries that Debian ships no mingw build of (libpng, libjpeg,
# pugixml) from Debian's source packages, with Debian's patches applied, into BUILD_DIR/third-party.
# A library already built there is kept; remove its stamp (prefix/stamps/NAME) to rebuild it.
#
# Usage: tools/windows/build-third-party.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

base=$(realpath -m "${1:?usage: $0 BUILD_DIR}")/third-party
prefix=$base/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$base/sources" "$prefix/stamps"

# Downloads and unpacks a source package, newest version first: a version that apt's lists name
# can be missing from the mirror for a while after an update.
fetch_source() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -rV | uniq); do
        rm -rf "$base/sources/$package"
        mkdir -p "$base/sources/$package"
        if (cd "$base/sources/$package" && apt-get source -qq "$package=$version" >download.log 2>&1); then
            echo "$version"
            return 0
        fi
    done
    echo "could not download the source package $package; is a deb-src entry set up (tools/setup.sh)?" >&2
    cat "$base/sources/$package/download.log" >&2 || true
    return 1
}

# Configures, builds and installs one CMake project from a source package (the arguments after
# the first two go to its configuration). A library with a function install_NAME is built and
# installed by that function instead.
build_library() {
    local package=$1 name=$2
    shift 2
    [ -f "$prefix/stamps/$name" ] && return 0
    echo "=== third-party: $name from Debian's source package $package"
    local version log=$base/build-$name.log source build
    version=$(fetch_source "$package")
    source=$(find "$base/sources/$package" -mindepth 1 -maxdepth 1 -type d | head -1)
    build=$base/build/$name
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPENTRIX_THIRD_PARTY_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" "$@" >"$log"
    if declare -F "install_$name" >/dev/null; then
        "install_$name" >>"$log"
    else
        cmake --build "$build" -j"$(nproc)" >>"$log"
        cmake --install "$build" >>"$log"
    fi
    # The zip carries each library's licence beside the editor.
    mkdir -p "$prefix/licenses/$name"
    cp "$source/debian/copyright" "$prefix/licenses/$name/copyright"
    echo "$package $version" >"$prefix/stamps/$name"
}

# Only the library: libjpeg-turbo's programs would take longer to build than it does.
install_libjpeg() {
    cmake --build "$build" -j"$(nproc)" --target jpeg-static
    cp "$build/libjpeg.a" "$prefix/lib/"
    cp "$source"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$prefix/include/"
    # JUCE reads jpeglib.h inside a namespace of its own and wants `boolean` declared there too,
    # although Windows' rpcndr.h, read before, declares the same unsigned char globally.
    sed '/^#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$build/jconfig.h" >"$prefix/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
}

build_library libpng1.6 libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
build_library pugixml pugixml -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
build_library libjpeg-turbo libjpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# zlib comes built from Debian (libz-mingw-w64-dev); its licence travels in the zip too.
mkdir -p "$prefix/licenses/zlib"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licenses/zlib/copyright"
