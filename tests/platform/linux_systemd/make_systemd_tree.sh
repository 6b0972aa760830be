#!/usr/bin/env bash
# Makes the Debian tree that real_systemd_test boots in a container (about
# 100 s and 260 MB). Needs root and the debootstrap package; the mirror is the
# machine's own.
set -euo pipefail
dest=${1:-/var/tmp/tolvane-systemd/tree}
if [[ -x "$dest/lib/systemd/systemd" ]]; then
  echo "already there: $dest"
  exit 0
fi
mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources | head -1)
mkdir -p "$(dirname "$dest")"
debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$dest" "$mirror"
