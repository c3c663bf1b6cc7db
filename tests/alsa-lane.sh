#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The MIDI code on a real ALSA sequencer. Machines without a MIDI service of their own boot a
# Debian kernel in qemu that has one; the guest mounts this machine's root read-only, chroots into
# it and runs our own binaries there:
#   a) alsa-port-check: JUCE's ports through "Midi Through" and against pentrix-module-sim;
#   b) the editor under Xvfb, driven with xdotool like a user, against pentrix-module-sim;
#   c) the same editor while simulators come and go: two of one name, one stopped and restarted,
#      and the output list stepped through with the keyboard under a stream of ProbeReplies;
#   d) the same editor while the simulator restarts under its identifiers (tests/alsa/lane-restarts.sh);
#   e) the Windows build's MIDI under wine against pentrix-module-sim (tests/alsa/lane-windows.sh);
#   f) kept work: an edit that the restarted module's dump replaced, brought back after a quit
#      and uploaded, by a second editor beside the one of b) to d) (tests/alsa/lane-kept.sh, run
#      after d);
#   g) the editor's connection without a window, started before the sequencer's module is loaded,
#      with a stranger on the module's client number and a gone module's entry picked again
#      (tests/alsa/lane-link.sh, run after h);
#   h) the simulator behind the kernel's rawmidi bridge (snd-virmidi), at full and at DIN speed,
#      with clock and notes on an input the editor listened to first (tests/alsa/lane-kernel.sh,
#      run after a).
# Every message the simulator sees is checked, in order; the badge and the saved file too.
#
# Usage: tests/alsa-lane.sh [BUILD_DIR]   (default build-tests; the targets are built there)
# PENTRIX_LANE_WINDOWS=0 leaves out e) and the Windows build it needs (the test command keeps it).
# Kernel and initramfs are cached in build-alsa-lane/.
set -euo pipefail

# On the host: install, build, prepare kernel and initramfs, boot; the guest runs
# tests/alsa/lane-guest.sh.

cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${1:-build-tests}")
lane=$root/build-alsa-lane

tools/setup.sh qemu-system-x86 busybox-static alsa-utils cpio xdotool imagemagick wine wine64

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target Pentrix_MidiConfig pentrix-module-sim alsa-port-check
# The Windows check comes from the Windows build (PENTRIX_WINDOWS_BUILD, default build-windows).
windows_build=$(realpath -m "${PENTRIX_WINDOWS_BUILD:-$root/build-windows}")
lane_windows=${PENTRIX_LANE_WINDOWS:-1}
[ "$lane_windows" = 0 ] || tools/windows/build.sh "$windows_build" win-midi-check

artefact() {
    local found
    found=$(find "$build" -path "*/$1_artefacts/*" -name "$1" -type f -perm -u+x | head -1)
    [ -n "$found" ] || {
        echo "alsa-lane: $1 not found in $build" >&2
        exit 1
    }
    echo "$found"
}

# The kernel that Debian's linux-image-amd64 stands for at the moment.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -1
}
package=$(kernel_package)
if [ -z "$package" ]; then
    apt-get update -qq
    package=$(kernel_package)
fi
[ -n "$package" ] || {
    echo "alsa-lane: no kernel package found for linux-image-amd64" >&2
    exit 1
}

modules=(soundcore snd snd-timer snd-seq-device snd-seq snd-seq-dummy snd-rawmidi snd-seq-midi-event snd-seq-virmidi snd-virmidi
    virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci 9pnet 9pnet_virtio netfs fscache 9p)

# The guest's init: loads the modules, mounts this machine's root and the run folder, chroots
# into it and runs this script's guest part; its exit code leaves qemu through port 0xf4.
read -r -d '' init <<'INIT' || true
#!/bin/busybox sh
/bin/busybox --install -s /bin
exit_with() {
    printf "\\$(printf %o "$1")" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
    poweroff -f
}
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules/order); do
    insmod "/modules/$module.ko" || { echo "init: cannot load $module"; exit_with 99; }
done
[ -e /dev/snd/seq ] || { echo "init: no /dev/snd/seq"; exit_with 99; }
mkdir -p /host
options=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o "$options,ro,cache=loose" hostroot /host || exit_with 99
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mount -t devtmpfs dev /host/dev
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts devpts /host/dev/pts
ln -s /proc/self/fd /host/dev/fd
# A checkout inside one of the folders that get a tmpfs (CI may clone into /tmp) is kept aside
# and brought back over it.
case "$lane_root" in
    /tmp/* | /run/* | /dev/shm/*) keep=1 ;;
    *) keep=0 ;;
esac
if [ "$keep" = 1 ]; then
    mkdir -p /keep
    mount -o bind "/host$lane_root" /keep || exit_with 99
fi
for dir in /dev/shm /tmp /run; do mount -t tmpfs tmpfs "/host$dir"; done
if [ "$keep" = 1 ]; then
    mkdir -p "/host$lane_root"
    mount -o bind /keep "/host$lane_root" || exit_with 99
fi
mount -t 9p -o "$options" lanerun "/host$lane_run" || exit_with 99
chroot /host /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    /bin/bash "$lane_script" --guest "$lane_run"
exit_with $?
INIT

kernel_dir=$lane/$package
initramfs=$kernel_dir/initramfs-$(printf '%s\n' "$init" "${modules[*]}" | sha256sum | cut -c1-12).cpio.gz
if [ ! -f "$initramfs" ]; then
    echo "=== preparing $package and the guest's initramfs in $kernel_dir"
    rm -rf "$kernel_dir"/initramfs-* "$kernel_dir/tree" "$kernel_dir/initramfs"
    mkdir -p "$kernel_dir/deb" "$kernel_dir/tree"
    if ! ls "$kernel_dir"/deb/*.deb >/dev/null 2>&1; then
        # apt's own user cannot write here, so it warns and downloads as root.
        (cd "$kernel_dir/deb" && apt-get download -q "$package" 2>&1) | grep -v 'unsandboxed' || true
    fi
    deb=$(ls "$kernel_dir"/deb/*.deb 2>/dev/null) || {
        echo "alsa-lane: could not download $package" >&2
        exit 1
    }
    dpkg-deb --fsys-tarfile "$deb" |
        tar -x -C "$kernel_dir/tree" --wildcards './boot/vmlinuz-*' './lib/modules/*/kernel/sound/*' \
            './lib/modules/*/kernel/drivers/virtio/*' './lib/modules/*/kernel/net/9p/*' \
            './lib/modules/*/kernel/fs/9p/*' './lib/modules/*/kernel/fs/netfs/*' './lib/modules/*/kernel/fs/fscache/*'
    cp "$kernel_dir"/tree/boot/vmlinuz-* "$kernel_dir/vmlinuz"

    staging=$kernel_dir/initramfs
    mkdir -p "$staging"/{bin,dev,proc,sys,modules}
    cp /bin/busybox "$staging/bin/busybox"
    printf '%s\n' "$init" >"$staging/init"
    chmod +x "$staging/init"
    printf '%s\n' "${modules[@]}" >"$staging/modules/order"
    for module in "${modules[@]}"; do
        file=$(find "$kernel_dir/tree/lib/modules" -name "$module.ko" -o -name "$module.ko.xz" -o -name "$module.ko.zst" |
            head -1)
        [ -n "$file" ] || {
            echo "alsa-lane: module $module missing from $package" >&2
            exit 1
        }
        case "$file" in
            *.xz) xz -dc "$file" >"$staging/modules/$module.ko" ;;
            *.zst) zstd -qdc "$file" >"$staging/modules/$module.ko" ;;
            *) cp "$file" "$staging/modules/$module.ko" ;;
        esac
    done
    (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$initramfs.tmp"
    mv "$initramfs.tmp" "$initramfs"
    rm -rf "$kernel_dir/tree" "$staging"
fi

# The wine prefix, made here once: made in the guest it would take most of the lane's time.
wine_prefix=$lane/wine-prefix
if [ "$lane_windows" != 0 ] && [ "$(cat "$wine_prefix.made" 2>/dev/null)" != "$(wine --version 2>/dev/null)" ]; then
    echo "=== making the wine prefix for the guest in $wine_prefix"
    rm -rf "$wine_prefix" "$wine_prefix.made"
    WINEPREFIX=$wine_prefix tools/windows/wine-run.sh wineboot >/dev/null 2>&1
    WINEPREFIX=$wine_prefix wineserver --wait
    wine --version 2>/dev/null >"$wine_prefix.made"
fi

run=$lane/run
rm -rf "$run"
mkdir -p "$run"
cat >"$run/guest-env" <<ENV
SIM='$(artefact pentrix-module-sim)'
PORT_CHECK='$(artefact alsa-port-check)'
EDITOR_APP='$(artefact Pentrix_MidiConfig)'
PRESETS='$root/tests/alsa/distinct-presets.xml'
WIN_CHECK='$(find "$windows_build" -path "*/win-midi-check_artefacts/*" -name win-midi-check.exe -type f | head -1)'
WINE_PREFIX_MADE='$wine_prefix'
LANE_WINDOWS='$lane_windows'
ENV

echo "=== booting $package in qemu (software emulation)"
started=$(date +%s)
status=0
timeout 720 qemu-system-x86_64 -accel tcg -m 1024 -smp 1 -nographic -no-reboot -nic none \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -kernel "$kernel_dir/vmlinuz" -initrd "$initramfs" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$run,mount_tag=lanerun,security_model=none,multidevs=remap" \
    -append "console=ttyS0 quiet panic=-1 lane_root=$root lane_run=$run lane_script=$root/tests/alsa/lane-guest.sh" </dev/null ||
    status=$?
echo "=== guest finished after $(($(date +%s) - started)) s; logs and screenshots in $run"

# qemu leaves with (code << 1) | 1 when the guest writes its code to port 0xf4.
summary() { echo "alsa-lane: $(cat "$run/result" 2>/dev/null || echo "0 passed, 1 failed")"; }
case $status in
    1)
        summary
        exit 0
        ;;
    124) echo "alsa-lane: the guest did not finish within 720 s" >&2 ;;
    0) echo "alsa-lane: the guest stopped without a result (kernel panic?)" >&2 ;;
    *) [ $((status & 1)) -eq 1 ] && echo "alsa-lane: the guest reported failure $((status >> 1))" >&2 ||
        echo "alsa-lane: qemu failed ($status)" >&2 ;;
esac
summary
exit 1
