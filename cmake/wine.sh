#!/usr/bin/env bash
# Runs the Windows programs of the cross build under wine.
#
#   wine.sh start   make the prefix when it is missing and start a wineserver
#                   that stays (wineserver -p) until "stop", so that every
#                   program of a stage talks to one server instead of each
#                   starting and stopping its own
#   wine.sh stop    stop that server and every program still running under it
#   wine.sh run [--gtest] [--log FILE] PROGRAM [ARGS...]
#                   run one program (the CMake emulator of the windows preset);
#                   its output goes to FILE (default: PROGRAM without .exe,
#                   plus .wine.log) and then to stdout
#
# When wine itself fails (the program's output holds "wine client error" or
# a reset connection to the server, and, for a test program, no line of
# GoogleTest at all), the program runs once more and the log says so. A test
# that ran and failed is never run again.
#
# With --gtest a program passes only if it exits with 0, GoogleTest printed
# its "[  PASSED  ] N tests." line and no "[  FAILED  ]" line: a crash whose
# status wine does not pass on still fails.
#
# The environment defaults to what the windows test preset sets: the prefix
# build/wineprefix of this source tree, no wine debug output, no crash
# debugger (it would swallow the exit status), no offer to install Mono or
# Gecko.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$(dirname "$here")/build/wineprefix}"
export WINEARCH="${WINEARCH:-win64}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d;mscoree=d;mshtml=d}"

# Seconds a persistent server waits for a new client before it ends on its
# own: far longer than any pause within a stage, so that a run that was
# interrupted before "stop" leaves no server behind for long.
SERVER_LINGER=300

start_server() {
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed for $WINEPREFIX"; return 1; }
    timeout 120 wineserver -w </dev/null >/dev/null 2>&1
    echo "made the wine prefix $WINEPREFIX ($(wine --version))"
  fi
  local rc=0
  # The server must not hold the caller's output open: ctest waits for it.
  wineserver "-p$SERVER_LINGER" </dev/null >/dev/null 2>&1 || rc=$?
  case $rc in
    0) echo "wineserver started for $WINEPREFIX" ;;
    2) echo "a wineserver already runs for $WINEPREFIX: the programs use it" ;;
    *) echo "wineserver -p failed with status $rc"; return 1 ;;
  esac
}

stop_server() {
  # Status 1: no server was running, which is what was wanted.
  wineserver -k 2>/dev/null || true
  echo "wineserver stopped for $WINEPREFIX"
}

# Wine's own failure, not the program's: the client lost its server.
wine_failed() {
  local log=$1 rc=$2 gtest=$3
  ((rc != 0)) || return 1
  grep -qE 'wine client error|Connection reset by peer' "$log" || return 1
  ((gtest)) || return 0
  ! grep -qE '^\[(==========|----------| RUN      |       OK |  PASSED  |  FAILED  |  SKIPPED )\]' "$log"
}

run_program() {
  local gtest=0 log=
  while (($# > 0)); do
    case $1 in
      --gtest) gtest=1; shift ;;
      --log) log=$2; shift 2 ;;
      *) break ;;
    esac
  done
  (($# > 0)) || { echo "usage: wine.sh run [--gtest] [--log FILE] PROGRAM [ARGS...]"; return 2; }
  local program=$1 name
  name="$(basename "$program" .exe)"
  [[ -n $log ]] || log="${program%.exe}.wine.log"
  local start=$SECONDS attempt rc
  for attempt in 1 2; do
    rc=0
    wine "$@" >"$log" 2>&1 || rc=$?
    if ((attempt == 1)) && wine_failed "$log" "$rc" "$gtest"; then
      cat "$log"
      echo "RETRY $name: wine itself failed (exit status $rc, $(grep -m 1 -E 'wine client error|Connection reset by peer' "$log")); running it once more" >&2
      continue
    fi
    break
  done
  cat "$log"
  ((attempt == 1)) || echo "RETRY $name: the second attempt ended with exit status $rc" >&2
  if ((gtest == 0)); then
    return $rc
  fi
  local passed
  passed="$(grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$log" || true)"
  if ((rc == 0)) && [[ -n $passed ]] && ! grep -q '^\[  FAILED  \]' "$log"; then
    echo "PASS $name: ${passed#\[  PASSED  \] } ($((SECONDS - start)) s)"
    return 0
  fi
  echo "FAIL $name: exit status $rc, ${passed:-no PASSED line} ($((SECONDS - start)) s)"
  ((rc != 0)) && return $rc
  return 1
}

case ${1:-} in
  start) start_server ;;
  stop) stop_server ;;
  run) shift; run_program "$@" ;;
  *)
    sed -n '2,/^set -uo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
