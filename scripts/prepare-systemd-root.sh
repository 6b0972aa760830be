#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares the Debian 12 tree in which the tests and benchmarks boot a real
# systemd in a container (systemd-nspawn). The tree lives in a cache folder
# outside the repository and is reused while its package list is unchanged;
# a new list makes a new tree. Needs root. The mirror is the one this
# machine's own apt sources name, so nothing here names a package host.
#
#   scripts/prepare-systemd-root.sh [DEST]     (default: $TOLVANE_SYSTEMD_TREE
#                                                or /var/cache/tolvane/systemd-root)
set -euo pipefail

dest=${1:-${TOLVANE_SYSTEMD_TREE:-/var/cache/tolvane/systemd-root}}
packages=systemd,systemd-sysv,dbus,openssh-server,kmod,iproute2
# polkitd's maintainer scripts fail inside debootstrap's second stage, so it
# is installed afterwards with apt inside the tree.
extra=polkitd
stamp="$dest/.tolvane-packages"
wanted="$packages $extra"

if [[ -x "$dest/lib/systemd/systemd" && -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
  echo "systemd tree ready: $dest"
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "prepare-systemd-root: needs root to make $dest" >&2
  exit 1
fi

need=()
command -v debootstrap >/dev/null 2>&1 || need+=(debootstrap)
command -v systemd-nspawn >/dev/null 2>&1 || need+=(systemd-container)
if [[ ${#need[@]} -gt 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${need[@]}"
fi

mirror=""
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources | head -1)
fi
if [[ -z "$mirror" && -f /etc/apt/sources.list ]]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
fi
if [[ -z "$mirror" ]]; then
  echo "prepare-systemd-root: no Debian mirror in this machine's apt sources" >&2
  exit 1
fi

# Build next to the final place and move it in whole, so an interrupted run
# never leaves a tree that looks ready.
work="$dest.new.$$"
rm -rf "$work"
mkdir -p "$(dirname "$dest")"
trap 'umount "$work/proc" 2>/dev/null || true; rm -rf "$work"' EXIT
echo "prepare-systemd-root: debootstrap into $dest (about 100 s)"
debootstrap --variant=minbase --include="$packages" bookworm "$work" "$mirror" >"$work.log" 2>&1 || {
  tail -20 "$work.log" >&2
  rm -f "$work.log"
  exit 1
}
rm -f "$work.log"

# No service may start while packages are installed into the tree.
printf '#!/bin/sh\nexit 101\n' >"$work/usr/sbin/policy-rc.d"
chmod +x "$work/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$work/etc/resolv.conf"
mount -t proc proc "$work/proc"
status=0
chroot "$work" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends ${extra//,/ } \
  >"$work.log" 2>&1 || status=$?
umount "$work/proc"
if [[ $status -ne 0 ]]; then
  tail -20 "$work.log" >&2
  rm -f "$work.log"
  exit 1
fi
rm -f "$work.log" "$work/usr/sbin/policy-rc.d"
chroot "$work" apt-get clean
echo "$wanted" >"$work/.tolvane-packages"
rm -rf "$dest"
mv "$work" "$dest"
trap - EXIT
echo "systemd tree ready: $dest"
