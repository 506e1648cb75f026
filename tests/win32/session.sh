#!/usr/bin/env bash
# The Wine session of the Win32 window tests: an X server of its own (Xvfb,
# on a free display it picks itself) and a fresh Wine prefix at the given pixel
# density, with Wine's server and background processes started once, their
# output sent to /dev/null so that no test's capture is held open.
#
#   session.sh start DIR DPI      makes DIR/prefix, writes DIR/display
#   session.sh stop DIR           ends the server and Xvfb, removes DIR
set -euo pipefail
action="$1"
dir="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine="${VELMOOR_WINE:-wine}"

# True while the process runs: one that has ended counts as ended before its
# parent has reaped it, too.
running() {
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

stop() {
  if [ -f "$dir/display" ]; then
    export DISPLAY
    DISPLAY=$(cat "$dir/display")
  fi
  if [ -d "$dir/prefix" ]; then WINEPREFIX="$dir/prefix" wineserver -k >/dev/null 2>&1 || true; fi
  if [ -f "$dir/xvfb.pid" ]; then
    pid=$(cat "$dir/xvfb.pid")
    # SIGTERM, so that Xvfb removes its lock file; it is gone before the
    # folder goes.
    kill -TERM "$pid" 2>/dev/null || true
    while running "$pid"; do sleep 0.01; done
  fi
  rm -rf "$dir"
}

case "$action" in
start)
  dpi="$3"
  stop
  mkdir -p "$dir"
  command -v Xvfb >/dev/null || { echo "Xvfb is missing" >&2; exit 1; }
  # Xvfb picks a free display itself and writes its number: sessions that
  # start at the same time never pick the same one.
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/displayfd" </dev/null >/dev/null 2>&1 &
  xvfb=$!
  echo $xvfb >"$dir/xvfb.pid"
  # Xvfb writes the number once it takes clients, or ends.
  while [ ! -s "$dir/displayfd" ] && running $xvfb; do sleep 0.01; done
  [ -s "$dir/displayfd" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=":$(tr -d '\n' <"$dir/displayfd")"
  echo "$display" >"$dir/display"
  export DISPLAY="$display"
  export WINEPREFIX="$dir/prefix"
  start=$(date +%s)
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  if [ "$dpi" != 96 ]; then
    "$wine" reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  echo "Wine session at $dpi dpi on $display ready in $(( $(date +%s) - start )) s: $dir"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start DIR DPI | stop DIR" >&2
  exit 2
  ;;
esac
