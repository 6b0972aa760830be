#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under Wine on Xvfb, driven by the X server's own input:
#   run-window-check.sh DIR BUILD_DIR
# tolvane.exe starts; checks.exe says where this computer's label is in the
# tree; xdotool moves the pointer there and clicks; checks.exe then finds the
# computer chosen and its services listed; Escape ends the program, which
# must then leave with 0. Pictures of the screen before and after the click
# go to DIR/window-*.png when ImageMagick is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
require_wine
command -v xdotool >/dev/null || skip "xdotool is not installed"
dir=$1 build=$2
[[ -d $dir/wine ]] || skip "no Wine prefix in $dir (the windows_prefix test makes it)"
export WINEPREFIX=$dir/wine DIR=$dir BUILD=$build

in_sandbox bash -c '
  set -u
  shot() { command -v xwd >/dev/null && command -v convert >/dev/null &&
           xwd -root -silent | convert xwd:- "$DIR/window-$1.png" 2>/dev/null || true; }
  "$WINE" "$BUILD/tolvane.exe" & program=$!
  where=$("$WINE" "$BUILD/checks.exe" window-locate) || { echo "$where"; kill $program; exit 1; }
  echo "$where"
  read -r _ x y <<<"$(grep "^CLICK " <<<"$where")"
  shot before
  xdotool mousemove "$x" "$y" click 1
  "$WINE" "$BUILD/checks.exe" window-shown || { kill $program; exit 1; }
  shot after
  xdotool key Escape
  for _ in $(seq 100); do kill -0 $program 2>/dev/null || break; sleep 0.1; done
  if kill -0 $program 2>/dev/null; then echo "FAIL: Escape did not end tolvane.exe"; kill $program; exit 1; fi
  wait $program; status=$?
  [[ $status -eq 0 ]] || { echo "FAIL: tolvane.exe left with $status"; exit 1; }
  echo "window: passed"
'
