#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the fresh Wine prefix that the Windows checks share:
#   make-prefix.sh DIR
# DIR/wine is the prefix; DIR/stand-in/browser is the browser and mailer it
# names, which writes each target it is handed into DIR/stand-in/opened.log.
# Its windows live in one virtual desktop of Wine's, as large as the X
# server's screen: on a bare Xvfb, with no window manager, each Service Info
# box cost Wine 2.2 s to open and close, in the desktop a few milliseconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
require_wine
dir=$1
rm -rf "$dir"
mkdir -p "$dir/stand-in"
export WINEPREFIX=$dir/wine
cat >"$dir/stand-in/browser" <<STANDIN
#!/bin/sh
# The checks' stand-in for a browser: it opens nothing, it writes down.
printf '%s\n' "\$*" >>"$dir/stand-in/opened.log"
STANDIN
chmod +x "$dir/stand-in/browser"
: >"$dir/stand-in/opened.log"
in_sandbox bash -c '
  "$WINE" wineboot --init &&
  "$WINE" reg add "HKCU\\Software\\Wine\\WineBrowser" /v Browsers /d "$1" /f >/dev/null &&
  "$WINE" reg add "HKCU\\Software\\Wine\\WineBrowser" /v Mailers /d "$1" /f >/dev/null &&
  "$WINE" reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null &&
  "$WINE" reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null
' bash "$dir/stand-in/browser"
echo "make-prefix: a fresh prefix in $WINEPREFIX"
