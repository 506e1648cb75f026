#!/bin/sh
# Drives the real program on a bare X server (no window manager) with xdotool
# and checks how it ends:
#   quit          click buQuit                                  -> exit 0
#   report-ok     a socket at the source name, click Do It, the
#                 report opens, Enter (OK): still running, then
#                 click buQuit                                  -> exit 0
#   report-abort  the same, then Tab to Abort and Enter         -> exit 0
#   xdotool_exit.sh VELMOOR SOCKET-HELPER CASE
set -eu
program=$1
socket_helper=$2
case_name=$3
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then echo "$tool is not installed (scripts/install-deps --all)"; exit 1; fi
done
case $case_name in quit|report-ok|report-abort) ;; *) echo "unknown case $case_name"; exit 2 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDO_PROGRAM="$program" XDO_SOCKET="$socket_helper" XDO_CASE="$case_name" XDO_WORK="$work"
"$(dirname "$0")/with-xvfb.sh" sh -c '
  set -u
  cd "$XDO_WORK"
  pid=""
  fail() { echo "FAIL: $*"; cat "$XDO_WORK/out.txt" 2>/dev/null; [ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 1; }
  # Waits up to 10 s for a window whose whole name matches; prints its id.
  window() {
    for i in $(seq 1 100); do
      id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }
  # Waits up to 10 s for the program to end and sets code to its exit code
  # (in this shell: only the parent of the program can wait for it).
  ended() {
    for i in $(seq 1 100); do
      if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; code=$?; return 0; fi
      sleep 0.1
    done
    return 1
  }
  # A click at a point of the main window client area (design pixels at 96 dpi).
  click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
  if [ "$XDO_CASE" != quit ]; then "$XDO_SOCKET" "$XDO_WORK/StatesWithArea.txt" || exit 1; fi
  QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 "$XDO_PROGRAM" >"$XDO_WORK/out.txt" 2>&1 &
  pid=$!
  main=$(window "Velmoor, vers: 11 Sept 21") || fail "the main window did not appear"
  sleep 0.3 # the first paint
  if [ "$XDO_CASE" != quit ]; then
    click 52 20 # Do It
    report=$(window "Velmoor") || fail "no error report titled Velmoor"
    sleep 0.3
    xdotool windowfocus --sync "$report" 2>/dev/null || true
    if [ "$XDO_CASE" = report-abort ]; then
      xdotool key Tab
      sleep 0.2
      xdotool key Return
      ended || fail "Abort did not end the program"
      echo "exit code after Abort: $code"
      [ "$code" = 0 ] || fail "exit code $code after Abort"
      exit 0
    fi
    xdotool key Return
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the program ended after OK"
    [ -z "$(xdotool search --onlyvisible --name "^Velmoor\$" 2>/dev/null)" ] || fail "the report is still open after Enter"
    xdotool search --onlyvisible --name "^Velmoor, vers: 11 Sept 21\$" >/dev/null || fail "the main window went away"
    echo "still running after OK"
  fi
  click 487 20 # buQuit
  ended || fail "buQuit did not end the program"
  echo "exit code after buQuit: $code"
  [ "$code" = 0 ] || fail "exit code $code after buQuit"
'
