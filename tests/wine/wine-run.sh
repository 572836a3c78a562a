#!/bin/sh
# Runs a Windows program of the cross build under Wine, in a private prefix,
# so that no test depends on (or changes) a ~/.wine of the machine.
#
# Usage:
#   wine-run.sh [--prefix DIR] [--user UID] PROGRAM.exe [ARGUMENT...]
#       Runs the program. Standard input, output and error are the program's
#       own, and so is the exit code. A prefix that does not exist yet is
#       set up first (one time, some seconds; concurrent callers wait).
#   wine-run.sh [--prefix DIR] [--user UID] --start
#       Sets up the prefix if needed and starts a persistent wineserver for
#       it, with Wine's background services, so that later runs start fast
#       and leave nothing behind that holds their output pipes open.
#   wine-run.sh [--prefix DIR] [--user UID] --stop
#       Ends that wineserver and every Wine process of the prefix; says so,
#       and ends with 1, when a server of the prefix lives on.
#
# With --user, everything runs as the user UID, group UID, without
# supplementary groups, as root hands it over; the caller is root or that
# user. Wine takes only a prefix its user owns, and serves each user by a
# wineserver of their own: the folder that holds the prefix must be the
# user's (root makes it for them if it does not exist yet), and HOME is the
# folder "home" in it. As someone else who is not root, the script says so
# and ends with 77, the code of a test that cannot run here.
#
# Without a persistent server each run starts its own; that server and the
# services it starts inherit the run's standard handles and keep a pipe on
# them open for a few seconds after the program has ended. So a harness that
# reads a program's output up to end of file should --start first and --stop
# when done. CTest does that through the fixture of tests/CMakeLists.txt.
#
# Environment:
#   TOVRILA_WINEPREFIX  the prefix when --prefix is not given; one of the two
#                       is required. The CMake build uses <build>/wineprefix.
#   TOVRILA_WINE        Wine's loader; default /usr/lib/wine/wine64, else
#                       wine64 or wine from PATH.
#   TOVRILA_WINESERVER  the server; default /usr/lib/wine/wineserver64, else
#                       wineserver from PATH.
#   LANG, LC_ALL        passed on: Wine takes the program's ANSI and OEM code
#                       pages from the locale's name, e.g. C or en_US gives
#                       1252/437, de_DE 1252/850, ja_JP 932/932.
# Set for the program: WINEPREFIX, WINEDEBUG=-all (no Wine diagnostics on
# standard error) and WINEDLLOVERRIDES="mscoree,mshtml=" (no offer to install
# Mono or Gecko). Beside the prefix: <prefix>.log takes the output of set-up
# and server, <prefix>.lock serialises set-up, <prefix>.server records the
# persistent server (its process id, start time and folder).
set -u

prefix=${TOVRILA_WINEPREFIX:-}
if [ "${1:-}" = --prefix ]; then
  [ $# -ge 2 ] || { echo "wine-run.sh: --prefix needs a folder" >&2; exit 125; }
  prefix=$2
  shift 2
fi
user=
if [ "${1:-}" = --user ]; then
  [ $# -ge 2 ] || { echo "wine-run.sh: --user needs a user id" >&2; exit 125; }
  user=$2
  shift 2
fi
if [ -z "$prefix" ]; then
  echo "wine-run.sh: set TOVRILA_WINEPREFIX or pass --prefix DIR" >&2
  exit 125
fi
if [ $# -eq 0 ]; then
  echo "usage: wine-run.sh [--prefix DIR] PROGRAM.exe [ARG...] | --start | --stop" >&2
  exit 125
fi
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;  # Wine insists on an absolute path
esac

if [ -n "$user" ]; then
  case $user in
    *[!0-9]* | 0) echo "wine-run.sh: --user needs the id of a user other" \
                       "than root" >&2; exit 125 ;;
  esac
  own=$(dirname "$prefix")
  if [ "$(id -u)" = 0 ]; then
    # Only a folder made for the user is given to them, never one that
    # holds anything else.
    if [ ! -e "$own" ]; then
      mkdir -p "$own" && chown "$user:$user" "$own" || exit 125
    fi
    if [ "$(stat -c %u "$own")" != "$user" ]; then
      echo "wine-run.sh: $own is not owned by user $user" >&2
      exit 125
    fi
    case $0 in
      /*) self=$0 ;;
      *) self=$(pwd)/$0 ;;
    esac
    exec setpriv --reuid="$user" --regid="$user" --clear-groups -- \
      "$self" --prefix "$prefix" --user "$user" "$@"
  fi
  if [ "$(id -u)" != "$user" ]; then
    echo "wine-run.sh: only root or user $user can run as user $user" >&2
    exit 77
  fi
  HOME=$own/home
  export HOME
  mkdir -p "$HOME" || exit 125
fi

pick() {  # the first of the candidates that can be run
  for candidate in "$@"; do
    case $candidate in
      /*) [ -x "$candidate" ] && { echo "$candidate"; return 0; } ;;
      *) command -v "$candidate" 2>/dev/null && return 0 ;;
    esac
  done
  return 1
}
wine=${TOVRILA_WINE:-$(pick /usr/lib/wine/wine64 wine64 wine)} || {
  echo "wine-run.sh: Wine's loader not found (set TOVRILA_WINE)" >&2
  exit 125
}
# Not the wineserver script of some distributions: it adds -p0.
server=${TOVRILA_WINESERVER:-$(pick /usr/lib/wine/wineserver64 wineserver)} || {
  echo "wine-run.sh: wineserver not found (set TOVRILA_WINESERVER)" >&2
  exit 125
}

WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
log=$prefix.log

# Runs "$@" with the lock of the prefix held, so that only one caller sets
# it up and the others wait for that to finish. -o: the server and services
# started meanwhile live on and must not keep the lock.
locked() {
  mkdir -p "$(dirname "$prefix")" || return 1
  if command -v flock >/dev/null 2>&1; then
    flock -o "$prefix.lock" "$@"
  else
    "$@"
  fi
}

# system.reg is written once the first boot is done.
initialised() { [ -f "$prefix/system.reg" ]; }

initialise() {
  initialised && return 0
  mkdir -p "$prefix" || return 1
  "$wine" wineboot -i </dev/null >>"$log" 2>&1
  # The registry reaches the disk when the server ends.
  "$server" -w </dev/null >>"$log" 2>&1
  initialised || {
    echo "wine-run.sh: setting up $prefix failed, see $log" >&2
    return 1
  }
}

# The persistent server, kept beside the prefix, so that a second --start
# finds it at once and --stop ends that one: its process id, its start time
# (a reused id names another process) and its folder, the working folder of
# a wineserver. Wine finds a prefix's server through a record in the prefix
# that another run of the same user can rewrite; the server's folder ends in
# the prefix's device and inode, which no other prefix has.
pidfile=$prefix.server

started() {  # the start time of process $1, in clock ticks since boot
  sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}

# Whether process $1 is a wineserver of ours.
is_server() {
  [ -d "/proc/$1" ] && [ "$(stat -c %u "/proc/$1")" = "$(id -u)" ] &&
    case $(readlink "/proc/$1/exe" 2>/dev/null) in
      */wineserver*) true ;;
      *) false ;;
    esac
}

# The process ids of the servers of this prefix: the one recorded, if it is
# still that process, and any other whose folder is the prefix's.
servers() {
  if { read -r pid since folder <"$pidfile"; } 2>/dev/null &&
     is_server "$pid" && [ "$(started "$pid")" = "$since" ] &&
     [ "$(readlink "/proc/$pid/cwd")" = "$folder" ]; then
    echo "$pid"
  fi
  [ -d "$prefix" ] || return 0
  own=server-$(stat -c '%D' "$prefix")-$(printf '%x' "$(stat -c %i "$prefix")")
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    is_server "$pid" || continue
    [ "$(basename "$(readlink "$entry/cwd" 2>/dev/null)")" = "$own" ] &&
      echo "$pid"
  done | sort -u
}

running() {
  { read -r pid since folder <"$pidfile"; } 2>/dev/null &&
    is_server "$pid" && [ "$(started "$pid")" = "$since" ] &&
    [ "$(readlink "/proc/$pid/cwd")" = "$folder" ]
}

start() {
  initialise || return 1
  running && return 0
  for _ in 1 2; do
    # In the foreground of a process of its own, so that its id is known
    # and it outlives this script without holding the caller's terminal.
    if command -v setsid >/dev/null 2>&1; then
      setsid "$server" -f -p </dev/null >>"$log" 2>&1 &
    else
      "$server" -f -p </dev/null >>"$log" 2>&1 &
    fi
    pid=$!
    # One that finds another server of the prefix ends at once.
    n=0
    while [ $n -lt 10 ] && kill -0 "$pid" 2>/dev/null; do
      sleep 0.1
      n=$((n + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "$pid $(started "$pid") $(readlink "/proc/$pid/cwd")" >"$pidfile"
      # The background services start with the first process; let that be
      # one whose standard handles lead nowhere.
      "$wine" wineboot </dev/null >>"$log" 2>&1
      return 0
    fi
    wait "$pid"
    # A server that a plain run started ends a few seconds after its last
    # client; then take its place.
    timeout 20 "$server" -w </dev/null >>"$log" 2>&1 || break
  done
  echo "wine-run.sh: no persistent wineserver for $prefix (another one" \
       "keeps running); runs will be slower" >&2
  return 0
}

# Until process $1 has ended, or about five seconds have passed.
ended() {
  n=0
  while [ -d "/proc/$1" ] && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  [ ! -d "/proc/$1" ]
}

# Ends the server of the prefix and every Wine process it serves; says so
# and fails when one of its servers lives on.
stop() {
  mine=$(servers)
  "$server" -k </dev/null >>"$log" 2>&1
  "$server" -w </dev/null >>"$log" 2>&1
  failed=0
  for pid in $mine $(servers); do
    ended "$pid" && continue
    echo "wine-run.sh: wineserver $pid of $prefix outlived wineserver -k" \
         "(the prefix's record names another server); ending it" >&2
    kill -TERM "$pid" 2>/dev/null
    ended "$pid" && continue
    kill -KILL "$pid" 2>/dev/null
    ended "$pid" && continue
    echo "wine-run.sh: wineserver $pid of $prefix does not end" >&2
    failed=1
  done
  [ $failed = 0 ] && rm -f "$pidfile"
  return $failed
}

case $1 in
  --start) locked "$0" --prefix "$prefix" --start-locked; exit ;;
  --start-locked) start; exit ;;
  --stop) stop; exit ;;
  --initialise-locked) initialise; exit ;;
esac

if ! initialised; then
  locked "$0" --prefix "$prefix" --initialise-locked || exit 125
fi
exec "$wine" "$@"
