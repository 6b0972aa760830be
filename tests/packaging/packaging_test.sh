#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a system gets from `cmake --install` and from the Debian package.
#
#   packaging_test.sh CHECK BUILD_DIR SOURCE_DIR
#
# CHECK is one of:
#   layout    every file in its place, the icon at every size of the theme
#   desktop   desktop-file-validate accepts the desktop entry
#   metainfo  appstreamcli accepts the AppStream metadata (no network)
#   manpage   the manual page formats without a warning
#   wmclass   the desktop entry's StartupWMClass is the class of the window
#             the program maps (under Xvfb, through the toolkit's xcb)
#   packager  a packager's configuration: without the tests it finds neither
#             GoogleTest nor Google Benchmark, and warnings are not errors
#   deb       the package: lintian finds no error, and `apt-get install` puts
#             it into a copy of the Debian 12 tree of the systemd tests, from
#             where /usr/bin/tolvane starts offscreen
# A check that cannot run here exits 77 after one line saying why.
set -euo pipefail

check=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
sizes=(16 22 24 32 48 64 128 256)
# Tools of the validators live in /usr/sbin and /usr/bin for every user.
PATH=$PATH:/usr/sbin:/sbin

skip() {
  echo "Skipped: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed (package $2; scripts/setup.sh installs it)"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-packaging-XXXXXX")
cleanups=()
cleanup() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# `cmake --install` into a folder of our own; its prefix.
install_tree() {
  cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
  echo "$work/prefix"
}

# Width and height of a PNG file, from its header.
png_size() {
  local header
  header=$(od -An -tx1 -j12 -N12 "$1" | tr -d ' \n')
  [[ ${header:0:8} == 49484452 ]] || { echo "not-a-png"; return; }
  echo "$((16#${header:8:8}))x$((16#${header:16:8}))"
}

# The files a package or an installation holds under its prefix.
check_files() {
  local prefix=$1 f
  for f in bin/tolvane share/applications/tolvane.desktop share/man/man1/tolvane.1.gz \
           share/doc/tolvane/copyright share/doc/tolvane/changelog.gz; do
    [[ -s $prefix/$f ]] || fail "$prefix/$f is missing"
  done
  [[ -x $prefix/bin/tolvane ]] || fail "$prefix/bin/tolvane is not executable"
  # The helper that asks Windows computers for their server information.
  [[ -x $prefix/libexec/tolvane/tolvane-smb-query ]] ||
    fail "$prefix/libexec/tolvane/tolvane-smb-query is missing or not executable"
  local metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
  [[ -s ${metainfo[0]} ]] || fail "no AppStream metadata in $prefix/share/metainfo"
  grep -q '<launchable type="desktop-id">tolvane.desktop</launchable>' "${metainfo[0]}" ||
    fail "the metadata does not launch tolvane.desktop"
  local n
  for n in "${sizes[@]}"; do
    f=$prefix/share/icons/hicolor/${n}x${n}/apps/tolvane.png
    [[ -s $f ]] || fail "$f is missing"
    [[ $(png_size "$f") == "${n}x${n}" ]] || fail "$f is $(png_size "$f"), not ${n}x${n}"
  done
}

case $check in
layout)
  prefix=$(install_tree)
  check_files "$prefix"
  # Nothing else: no libraries, headers, tests or tools of the build.
  extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' |
    grep -v -E '^(bin/tolvane|libexec/tolvane/tolvane-smb-query|share/applications/tolvane\.desktop|share/man/man1/tolvane\.1\.gz|share/doc/tolvane/(copyright|changelog\.gz)|share/metainfo/[^/]+\.metainfo\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/tolvane\.png)$' || true)
  [[ -z $extra ]] || fail "installed files nobody asked for: $extra"
  ;;
desktop)
  need desktop-file-validate desktop-file-utils
  prefix=$(install_tree)
  desktop-file-validate "$prefix/share/applications/tolvane.desktop" || fail "desktop-file-validate"
  # The names the desktop finds the program and its icon by.
  for line in Exec=tolvane Icon=tolvane 'Categories=System;Monitor;'; do
    grep -qxF "$line" "$prefix/share/applications/tolvane.desktop" || fail "the entry lacks $line"
  done
  ;;
metainfo)
  need appstreamcli appstream
  prefix=$(install_tree)
  appstreamcli validate --no-net --pedantic "$prefix"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
  ;;
manpage)
  need man man-db
  prefix=$(install_tree)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tolvane.1.gz" 2>&1 >"$work/page.txt") || fail "man failed: $warnings"
  [[ -z $warnings ]] || fail "the manual page has warnings: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" TOLVANE_SIMULATED_NETWORK; do
    grep -q "$section" "$work/page.txt" || fail "the manual page has no $section"
  done
  ;;
wmclass)
  need xvfb-run xvfb
  need xwininfo x11-utils
  prefix=$(install_tree)
  wanted=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/tolvane.desktop")
  [[ -n $wanted ]] || fail "the desktop entry has no StartupWMClass"
  cat >"$work/net.json" <<'JSON'
{"localComputer": "HOME", "computers": [{"name": "HOME"}]}
JSON
  # The installed program as the menu starts it: by its name, from PATH.
  cat >"$work/probe.sh" <<'PROBE'
PATH=$1/bin:$PATH QT_QPA_PLATFORM=xcb TOLVANE_SIMULATED_NETWORK=$2 tolvane >"$3" 2>&1 &
pid=$!
for _ in $(seq 100); do
  line=$(xwininfo -root -tree | grep -E '"Tolvane": \(' || true)
  [ -n "$line" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
echo "$line"
PROBE
  line=$(xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/probe.sh" "$prefix" "$work/net.json" "$work/run.log")
  [[ -n $line ]] || { cat "$work/run.log" >&2; fail "no console window appeared under Xvfb"; }
  # xwininfo writes ("instance" "class").
  class=$(sed -E 's/.*\("[^"]*" "([^"]*)"\).*/\1/' <<<"$line")
  [[ $class == "$wanted" ]] || fail "the window's class is \"$class\" but StartupWMClass is \"$wanted\" ($line)"
  ;;
packager)
  # Finding either library is an error here, so a configuration that still
  # asks for one fails.
  cmake -S "$source" -B "$work/packager" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring without the tests"; }
  grep -q -- '-Werror' "$work/packager/build.ninja" && fail "warnings are errors in a packager's build"
  targets=$(ninja -C "$work/packager" -t targets all)
  grep -q '^tolvane:' <<<"$targets" || fail "no program target"
  grep -q '^package:' <<<"$targets" || fail "no package target"
  ! grep -q -E '_test:|_bench:|gtest' <<<"$targets" || fail "tests or benchmarks are built without the tests"
  ;;
deb)
  [[ $(id -u) -eq 0 ]] || skip "installing the package into a Debian 12 tree needs root"
  tree=${TOLVANE_SYSTEMD_TREE:-/var/cache/tolvane/systemd-root}
  [[ -x $tree/usr/bin/apt-get && -f $tree/.tolvane-packages ]] ||
    skip "no Debian 12 tree at $tree (scripts/prepare-systemd-root.sh makes it; make test runs it)"
  cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  debs=("$work"/pkg/tolvane_*.deb)
  deb=${debs[0]}
  [[ -f $deb ]] || fail "cpack wrote no tolvane_<version>_<arch>.deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in fonts-wine libqt6widgets6 libsystemd0 libkmod2 libavahi-client3; do
    [[ $depends == *"$d"* ]] || fail "the package does not depend on $d: $depends"
  done
  if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    ! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
  else
    echo "lintian is not installed; the package was not linted"
  fi

  # A throwaway root: the tree below, our changes in an overlay above it (or
  # in a copy where no overlay may be mounted). The tree is never written.
  root=$work/root
  mkdir -p "$root" "$work/upper" "$work/overlay-work"
  if mount -t overlay overlay -o "lowerdir=$tree,upperdir=$work/upper,workdir=$work/overlay-work" "$root" 2>/dev/null; then
    cleanups+=("umount -l '$root'")
  else
    cp -a "$tree/." "$root/"
  fi
  mount --bind /dev "$root/dev" && cleanups+=("umount -l '$root/dev'")
  mount -t proc proc "$root/proc" && cleanups+=("umount -l '$root/proc'")
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  cp "$deb" "$root/tmp/"
  in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }
  # apt reaches the mirror the tree was made from.
  in_root apt-get -q update >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log" >&2; fail "apt-get update in the tree"; }
  in_root apt-get -q install -y --no-install-recommends "./tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log" >&2; fail "apt-get install ./$(basename "$deb")"; }
  check_files "$root/usr"
  # What the package installed validates as what cmake --install does.
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$root/usr/share/applications/tolvane.desktop" || fail "desktop-file-validate on the package's entry"
  fi
  if command -v appstreamcli >/dev/null 2>&1; then
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate on the package's metadata"
  fi
  [[ -f $root/usr/share/wine/fonts/ms_sans_serif.ttf ]] || fail "the dialog font did not come with the package"
  [[ $(in_root sh -c 'command -v tolvane') == /usr/bin/tolvane ]] || fail "tolvane is not /usr/bin/tolvane on PATH"

  # The console is modal: it runs until closed. Started on a tiny network it
  # must come up and stay up; one that dies (a missing library, a plugin, a
  # resource) ends within this time.
  cat >"$root/tmp/net.json" <<'JSON'
{"localComputer": "HOME", "computers": [{"name": "HOME", "services": [{"name": "Spooler", "state": "running"}]}]}
JSON
  # chroot and env replace themselves, so the job is the program itself.
  chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
    TOLVANE_SIMULATED_NETWORK=/tmp/net.json tolvane >"$work/run.log" 2>&1 &
  pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    cat "$work/run.log" >&2
    fail "/usr/bin/tolvane ended within 3 s (status $status)"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A network file it cannot read stops it at once, naming the file: the
  # installed program reads its platform settings.
  status=0
  in_root env QT_QPA_PLATFORM=offscreen TOLVANE_SIMULATED_NETWORK=/tmp/missing.json tolvane >"$work/bad.log" 2>&1 || status=$?
  [[ $status -eq 2 ]] && grep -q /tmp/missing.json "$work/bad.log" ||
    { cat "$work/bad.log" >&2; fail "a missing network file gave status $status"; }
  echo "installed $(basename "$deb") ($(stat -c %s "$deb") bytes) into a Debian 12 tree; /usr/bin/tolvane ran offscreen"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
