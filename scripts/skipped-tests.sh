#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints each test that the last ctest run skipped, with its reason, one line
# a test. Reads the log ctest leaves in the build folder:
#
#   scripts/skipped-tests.sh [BUILD_DIR]      (default: build)
#
# A GoogleTest skip shows as "file:line: Skipped" followed by the reason and
# "[  SKIPPED ] Name"; a script test of ours prints "Skipped: reason".
set -euo pipefail
log=${1:-build}/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Testing: / {
    name = $0
    sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
    reason = ""; next_is_reason = 0
    next
  }
  next_is_reason { reason = $0; next_is_reason = 0; next }
  /: Skipped$/ { next_is_reason = 1; next }
  /^Skipped: / { reason = substr($0, 10) }
  (/^\[  SKIPPED \] / || /^Skipped: /) && !(name in why) {
    if (reason == "") reason = "(no reason given)"
    if (length(reason) > 110) reason = substr(reason, 1, 107) "..."
    why[name] = reason
    order[++n] = name
  }
  END {
    if (n == 0) { print "No test was skipped."; exit }
    printf "Skipped tests (%d):\n", n
    for (i = 1; i <= n; i++) printf "  %s: %s\n", order[i], why[order[i]]
  }
' "$log"
