#!/usr/bin/env bash
# The Wine prefix of one test run of the Windows build: "start" makes a fresh
# one and starts its server and Wine's own background processes, "stop" ends
# them and removes the prefix. CTest runs these as the setup and cleanup of
# every test that runs a Windows program.
#
# Everything Wine leaves running is started here with its output sent to
# /dev/null: a server started inside a test whose output CTest captures would
# hold that capture open.
set -euo pipefail
action="$1"
prefix="$2"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

case "$action" in
start)
  # A prefix left by an earlier run goes, once its programs have ended.
  if [ -d "$prefix" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  for attempt in 1 2 3 4 5; do
    rm -rf "$prefix" 2>/dev/null && break
    sleep 1
  done
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  start=$(date +%s)
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  "${VELMOOR_WINE:-wine}" cmd /c exit </dev/null >/dev/null 2>&1
  echo "Wine prefix ready in $(( $(date +%s) - start )) s: $prefix"
  ;;
stop)
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
