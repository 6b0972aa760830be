# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Windows checks' scripts: how Wine runs for them. Nothing of
# it may reach the network, a display of the user's or a real browser:
#   - every run is in a network namespace of its own, with no network;
#   - every run has an X server of its own (Xvfb), gone with the run;
#   - the prefix names a stand-in of the checks as browser and mailer;
#   - Wine's help viewer and menu builder are off: the viewer would wait on
#     a box of its own, the menu builder would write into the user's menus.
# A machine that cannot do that skips the checks with the reason (exit 77).

export WINE=${WINE:-/usr/lib/wine/wine64}
export WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winhlp32.exe=d"

skip() {
  echo "Skipped: $*"
  exit 77
}

# The command that puts a run in a network namespace of its own.
sandbox_prefix() {
  if [[ $(id -u) -eq 0 ]] && unshare -n true 2>/dev/null; then
    echo "unshare -n"
  elif unshare -rn true 2>/dev/null; then
    echo "unshare -rn"
  else
    return 1
  fi
}

require_wine() {
  [[ -x $WINE ]] || skip "Wine is not installed ($WINE; scripts/setup.sh installs wine64)"
  command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (package xvfb)"
  command -v xauth >/dev/null || skip "xauth is not installed"
  SANDBOX=$(sandbox_prefix) || skip "no network namespace can be made here (unshare -n)"
}

# Runs "$@" under Wine's prefix $WINEPREFIX, on an X server of its own, in a
# network namespace of its own; waits for every Wine process to end (the
# server is started to go as soon as its last program has).
# Display numbers are searched from one of this run's own, away from 99
# where other X servers of the tests start.
in_sandbox() {
  # shellcheck disable=SC2086
  $SANDBOX xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash -c '"$WINESERVER" -p0; "$@"; status=$?; "$WINESERVER" -w; exit $status' bash "$@"
}

# A Unix path as the Windows programs see it (drive Z: is the root).
windows_path() {
  local path=${1//\//\\}
  echo "Z:$path"
}
