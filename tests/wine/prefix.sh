#!/usr/bin/env bash
# The Wine prefix of one test run of the Windows build: "start" makes a fresh
# one and starts its server and Wine's own background processes, "stop" ends
# them and removes the prefix. CTest runs these as the setup and cleanup of
# every test that runs a Windows program.
#
# Where Xvfb is installed, the run also gets an X display of its own (its
# number in display beside the prefix, read by wine-run): Wine needs one for
# a console and for windows.
#
# Everything left running is started here with its output sent to /dev/null:
# a server started inside a test whose output CTest captures would hold that
# capture open.
set -euo pipefail
action="$1"
prefix="$2"
scratch="$(dirname "$prefix")"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# True while the process runs: one that has ended counts as ended before its
# parent has reaped it, too.
running() {
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

stop_display() {
  if [ -s "$scratch/xvfb.pid" ]; then
    # SIGTERM, so that the server removes its lock file; it is gone before
    # the next one starts.
    pid=$(cat "$scratch/xvfb.pid")
    kill -TERM "$pid" 2>/dev/null || true
    while running "$pid"; do sleep 0.01; done
  fi
  rm -f "$scratch/xvfb.pid" "$scratch/display"
}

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
  stop_display
  mkdir -p "$scratch"
  start=$(date +%s)
  if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" </dev/null >/dev/null 2>&1 &
    xvfb=$!
    echo $xvfb >"$scratch/xvfb.pid"
    # Xvfb writes the number once it takes clients, or ends.
    while [ ! -s "$scratch/display" ] && running $xvfb; do sleep 0.01; done
    if [ -s "$scratch/display" ]; then
      export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
    else
      echo "Xvfb did not start; running without a display"
      stop_display
      unset DISPLAY
    fi
  else
    unset DISPLAY
  fi
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  "${VELMOOR_WINE:-wine}" cmd /c exit </dev/null >/dev/null 2>&1
  echo "Wine prefix ready in $(( $(date +%s) - start )) s: $prefix (display ${DISPLAY:-none})"
  ;;
stop)
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
  stop_display
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
