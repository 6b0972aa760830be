#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building and testing Tolvane needs.
# As root it installs what is missing (non-interactive, waiting for the dpkg
# lock); otherwise it prints the one apt-get line to run and stops.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev libkmod-dev libavahi-client-dev
  # Windows computers: Samba's client libraries and headers, the desktop's
  # secret store; smbd and nmbd as the tests' peers, net as the benchmark's,
  # gnome-keyring as the tests' secret service, secret-tool for the README.
  samba-dev libsmbclient-dev libtalloc-dev libtevent-dev libsecret-1-dev
  samba smbclient libsecret-tools gnome-keyring
  dbus-daemon kmod avahi-daemon iproute2 openssh-client openssh-server systemd
  fonts-wine
  # The packaging tests: the package tools and linter, the desktop files'
  # validators, the manual reader, and an X server for the window's class.
  dpkg-dev lintian desktop-file-utils appstream man-db xvfb xauth x11-utils
  # The window's liveness under an X server: the test is an X client.
  libxcb1-dev
  clang libclang-rt-dev
  # The house style of the sources (make format-check).
  clang-format
  # The Windows build (make windows) and its checks under Wine: the cross
  # compiler with its SDK headers and windres, Wine, and the X server's own
  # input for the real window.
  g++-mingw-w64-x86-64-posix wine64 xdotool
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

apt_line="apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  # A user who may use sudo without a password gets the packages too.
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "Tolvane needs these Debian packages: ${missing[*]}" >&2
    echo "Run as root:  apt-get update && $apt_line" >&2
    exit 1
  fi
fi

echo "Installing: ${missing[*]}"
# The tests start sshd of their own, inside network namespaces. A system sshd
# that came only with that package must not start listening on this machine:
# Debian's ssh service stays off while this file exists.
for p in "${missing[@]}"; do
  if [[ $p == openssh-server && ! -e /etc/ssh/sshd_config ]]; then
    "${as_root[@]}" mkdir -p /etc/ssh
    "${as_root[@]}" touch /etc/ssh/sshd_not_to_be_run
  fi
done
# smbd and nmbd come for the tests' own peers, also in network namespaces:
# a system Samba server that came only with them must not start serving
# this machine's network, so its services are masked before they arrive.
if [[ " ${missing[*]} " == *" samba "* && -d /run/systemd/system ]]; then
  "${as_root[@]}" systemctl mask smbd.service nmbd.service samba-ad-dc.service >/dev/null 2>&1 || true
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
