#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Samba servers as peers for the tests and the benchmark: each in a network
# namespace of its own, joined to a hub namespace by a bridge, so that nothing
# they say leaves the machine. Root only.
#
#   scripts/samba-peers.sh start DIR COUNT [nmbd] [services=N]
#       the hub at 169.254.79.1 (its holder's pid in DIR/hub.pid), peers
#       PEER1..PEERn at 169.254.79.11.. (DIR/peerN/), each with smbd and,
#       with "nmbd", nmbd for the workgroup's browse list; with services=N,
#       N more scripts in each peer's svcctl list (tolvane-demo1..N)
#   scripts/samba-peers.sh user DIR NAME
#       NAME (an account of this machine) into every peer's private password
#       database, with the password read from standard input
#   scripts/samba-peers.sh stop DIR
#       ends everything that start began
#
# A process joins the hub's network with nsenter --net=/proc/PID/ns/net or
# setns(2). The peers' services manager lists Spooler, NETLOGON,
# RemoteRegistry and WINS, and the scripts of its svcctl list ("tolvane-demo"
# and those services=N adds).
set -euo pipefail

readonly WORKGROUP=TOLVANE
readonly SAMBA_LIB=/usr/lib/x86_64-linux-gnu/samba

die() {
  echo "samba-peers: $*" >&2
  exit 1
}

address_of() { echo "169.254.79.$((10 + $1))"; }

# A process that holds a network namespace of its own until killed. A loaded
# machine may take a while to run unshare; until it has, the pid is still in
# this namespace, and what is done "in" it would be done here. So wait for the
# new namespace, and give up rather than go on without it.
hold_namespace() {
  unshare --net sleep infinity </dev/null >/dev/null 2>&1 &
  local pid=$! own
  own=$(readlink /proc/self/ns/net)
  for _ in $(seq 500); do
    local ns
    ns=$(readlink "/proc/$pid/ns/net" 2>/dev/null) || die "unshare --net did not start"
    if [[ $ns != "$own" ]]; then
      echo "$pid"
      return 0
    fi
    sleep 0.02
  done
  kill "$pid" 2>/dev/null
  die "unshare --net made no namespace within 10 s"
}

in_ns() {
  local pid=$1
  shift
  nsenter --net=/proc/$pid/ns/net "$@"
}

write_config() {
  local dir=$1 n=$2 nmbd=$3 services=$4
  local address
  address=$(address_of "$n")
  mkdir -p "$dir"/{private,lock,state,cache,run,ncalrpc,log}
  chmod 0700 "$dir/private"
  cat >"$dir/smb.conf" <<EOF
[global]
  workgroup = $WORKGROUP
  netbios name = PEER$n
  server string = Tolvane test peer $n
  server role = standalone server
  passdb backend = tdbsam:$dir/private/passdb.tdb
  private dir = $dir/private
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  pid directory = $dir/run
  ncalrpc dir = $dir/ncalrpc
  binddns dir = $dir/private
  log file = $dir/log/%m.log
  log level = 1
  max log size = 0
  interfaces = $address/24
  bind interfaces only = yes
  smb ports = 445$([[ $nmbd == nmbd ]] && echo " 139")
  disable netbios = $([[ $nmbd == nmbd ]] && echo no || echo yes)
  local master = yes
  preferred master = $([[ $n == 1 ]] && echo yes || echo no)
  os level = $((40 - n))
  domain master = no
  wins support = no
  dns proxy = no
  name resolve order = bcast
  server min protocol = NT1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = no
  svcctl list = tolvane-demo$(for i in $(seq "$services"); do printf ' tolvane-demo%d' "$i"; done)
  map to guest = never
  restrict anonymous = 0
  usershare path =
EOF
}

# The script a peer's svcctl list names: it lists, and reports itself stopped.
write_svcctl_script() {
  local dir=$1 services=$2
  mkdir -p "$dir/overlay/upper/svcctl" "$dir/overlay/work"
  cat >"$dir/overlay/upper/svcctl/tolvane-demo" <<'EOF'
#!/bin/sh
### BEGIN INIT INFO
# Provides: tolvane-demo
# Short-Description: A listed stand-in service
# Description: A service the test peer lists and never runs
### END INIT INFO
case "$1" in
  status) exit 3 ;;
  *) exit 1 ;;
esac
EOF
  chmod 0755 "$dir/overlay/upper/svcctl/tolvane-demo"
  for i in $(seq "$services"); do
    ln -s tolvane-demo "$dir/overlay/upper/svcctl/tolvane-demo$i"
  done
}

# Runs a daemon in peer n's network namespace and in a mount namespace of its
# own, where Samba's library folder shows the peer's svcctl scripts, and in a
# session of its own: smbd ends its whole process group when it stops.
start_daemon() {
  local dir=$1 holder=$2 program=$3
  in_ns "$holder" unshare --mount --propagation private sh -c '
    dir=$1; lib=$2; program=$3
    mount -t overlay overlay -o "lowerdir=$lib,upperdir=$dir/overlay/upper,workdir=$dir/overlay/work" "$lib" || exit 1
    exec setsid "$program" --daemon -s "$dir/smb.conf" </dev/null >>"$dir/log/$(basename "$program").out" 2>&1
  ' sh "$dir" "$SAMBA_LIB" "$program"
}

# Up to 20 s: a busy machine starts smbd slowly.
wait_listening() {
  local holder=$1 address=$2
  for _ in $(seq 400); do
    if in_ns "$holder" ss -Htln "src $address" | grep -q ':445 '; then return 0; fi
    sleep 0.05
  done
  return 1
}

start() {
  local dir=$1 count=$2 nmbd="" services=0 option
  shift 2
  for option in "$@"; do
    case $option in
      nmbd) nmbd=nmbd ;;
      services=[0-9]*) services=${option#services=} ;;
      "") ;;
      *) die "unknown option $option" ;;
    esac
  done
  [[ $(id -u) -eq 0 ]] || die "needs root (network namespaces, mounts)"
  [[ $count -ge 1 && $count -le 9 ]] || die "COUNT must be 1 to 9"
  for p in smbd nmbd smbpasswd ip nsenter unshare ss; do
    command -v "$p" >/dev/null 2>&1 || [[ -x /usr/sbin/$p ]] || die "$p is not installed (scripts/setup.sh installs it)"
  done
  export PATH=$PATH:/usr/sbin:/sbin
  # smbd reads the browse list (cache/browse.dat) as the account it serves,
  # the guest account for an anonymous client: the folders above it must let
  # that account through, which a folder made by mkdtemp (0700) does not.
  umask 022
  mkdir -p "$dir"
  chmod 0755 "$dir"
  local hub
  hub=$(hold_namespace) || die "no network namespace for the peers"
  echo "$hub" >"$dir/hub.pid"
  in_ns "$hub" ip link set lo up
  in_ns "$hub" ip link add tvbr0 type bridge
  in_ns "$hub" ip link set tvbr0 up
  in_ns "$hub" ip addr add 169.254.79.1/24 dev tvbr0
  for n in $(seq "$count"); do
    local peer=$dir/peer$n holder
    mkdir -p "$peer"
    holder=$(hold_namespace) || die "no network namespace for the peers"
    echo "$holder" >"$peer/holder.pid"
    in_ns "$hub" ip link add "tvp$n" type veth peer name eth0 netns "$holder"
    in_ns "$hub" ip link set "tvp$n" master tvbr0 up
    in_ns "$holder" ip link set lo up
    in_ns "$holder" ip addr add "$(address_of "$n")/24" dev eth0
    in_ns "$holder" ip link set eth0 up multicast on
    write_config "$peer" "$n" "$nmbd" "$services"
    write_svcctl_script "$peer" "$services"
    start_daemon "$peer" "$holder" /usr/sbin/smbd
    if [[ $nmbd == nmbd ]]; then start_daemon "$peer" "$holder" /usr/sbin/nmbd; fi
  done
  for n in $(seq "$count"); do
    wait_listening "$(cat "$dir/peer$n/holder.pid")" "$(address_of "$n")" ||
      die "smbd of peer $n did not start listening: $(cat "$dir/peer$n/log/smbd.out" 2>/dev/null)"
  done
}

user() {
  local dir=$1 name=$2 password
  IFS= read -r password
  for peer in "$dir"/peer*/; do
    # smbpasswd reads the new password twice from standard input.
    printf '%s\n%s\n' "$password" "$password" |
      smbpasswd -c "$peer/smb.conf" -s -a "$name" >/dev/null
  done
}

# Whether a process has ended (a zombie that nobody reaps yet has).
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}

# Ends a daemon from its pid file (samba-dcerpcd and the rpcd helpers
# detach from smbd and would outlive it), then waits for it to go.
end_pid_file() {
  local file=$1 pid
  [[ -f $file ]] || return 0
  pid=$(cat "$file")
  [[ -n $pid ]] && kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 40); do
    gone "$pid" && return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# Every process that still runs in a namespace, by the namespace's identity.
end_namespace_processes() {
  local holder=$1 ns p
  ns=$(readlink "/proc/$holder/ns/net" 2>/dev/null) || return 0
  for p in /proc/[0-9]*; do
    [[ ${p#/proc/} == "$holder" ]] && continue
    if [[ $(readlink "$p/ns/net" 2>/dev/null) == "$ns" ]]; then
      kill -CONT "${p#/proc/}" 2>/dev/null || true
      kill -KILL "${p#/proc/}" 2>/dev/null || true
    fi
  done
}

stop() {
  local dir=$1
  for peer in "$dir"/peer*/; do
    [[ -d $peer ]] || continue
    for f in "$peer"/run/*.pid; do
      [[ -e $f ]] || continue
      kill -CONT "$(cat "$f")" 2>/dev/null || true
      end_pid_file "$f"
    done
    if [[ -f $peer/holder.pid ]]; then
      end_namespace_processes "$(cat "$peer/holder.pid")"
      end_pid_file "$peer/holder.pid"
    fi
  done
  end_pid_file "$dir/hub.pid"
}

case ${1:-} in
  start) start "${2:?DIR}" "${3:?COUNT}" "${@:4}" ;;
  user) user "${2:?DIR}" "${3:?NAME}" ;;
  stop) stop "${2:?DIR}" ;;
  *) die "usage: samba-peers.sh start DIR COUNT [nmbd] [services=N] | user DIR NAME | stop DIR" ;;
esac
