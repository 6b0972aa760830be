#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bench of a refresh (bench/windows/refresh_bench.cpp) under Wine, in a
# fresh prefix of its own:
#   run-bench.sh DIR BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
require_wine
dir=$1 build=$2
"$here/make-prefix.sh" "$dir" >/dev/null
export WINEPREFIX=$dir/wine
in_sandbox "$WINE" "$build/refresh_bench.exe"
