#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under wine, in the wine prefix WINEPREFIX (created on first use, which
# takes about ten seconds), without wine's debug chatter and without its offer to install Mono
# or Gecko, which nothing here needs. The program's exit status is this script's.
#
# Programs run in wine's own desktop of 1024x768, drawn in one X window: with no X window manager
# wine waits about ten seconds for one whenever a window closes. The desktop puts a window's
# content where Windows would, with wine's frame and title bar around it.
#
# Usage: WINEPREFIX=/abs/path tools/windows/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the wine prefix to use (an absolute path)}"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wineserver --wait
fi
exec wine "$@"
