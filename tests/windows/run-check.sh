#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one group of checks.exe under Wine in the prefix make-prefix.sh made:
#   run-check.sh DIR BUILD_DIR GROUP
# The links group is handed the stand-in browser's log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
require_wine
dir=$1 build=$2 group=$3
[[ -d $dir/wine ]] || skip "no Wine prefix in $dir (the windows_prefix test makes it)"
export WINEPREFIX=$dir/wine
args=()
[[ $group == links ]] && args=("$(windows_path "$dir/stand-in/opened.log")")
in_sandbox "$WINE" "$build/checks.exe" "$group" "${args[@]}"
