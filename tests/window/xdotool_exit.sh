#!/bin/sh
# Drives the real program on a bare X server (no window manager) with xdotool
# and checks how it ends:
#   quit          click buQuit                                  -> exit 0
#   report-ok     a socket at the source name, click Do It, the
#                 report opens, Enter (OK): still running (Do It
#                 opens the report again), then click buQuit    -> exit 0
#   report-abort  the same, then Tab to Abort and Enter         -> exit 0
# Every wait polls for what it waits for; the test's time limit is the only one.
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
  # True while the program runs (also once it has ended but is not yet reaped).
  running() {
    state=$(sed "s/^.*) //" "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
  }
  # Waits for a shown window whose whole name matches and prints its id;
  # fails when the program ends first.
  window() {
    while :; do
      id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
      [ -n "$id" ] && { echo "$id"; return 0; }
      running "$pid" || return 1
      sleep 0.01
    done
  }
  # Waits until no shown window has that whole name.
  no_window() {
    while [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; do sleep 0.01; done
  }
  # Gives a window the keyboard focus and waits until the server has put it
  # there: the keys typed next go to it.
  focus() {
    xdotool windowfocus "$1" 2>/dev/null || true
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do sleep 0.01; done
  }
  # Waits for the program to end and sets code to its exit code (in this
  # shell: only the parent of the program can wait for it).
  ended() { wait "$pid"; code=$?; }
  # A click at a point of the main window client area (design pixels at 96 dpi).
  click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
  if [ "$XDO_CASE" != quit ]; then "$XDO_SOCKET" "$XDO_WORK/StatesWithArea.txt" || exit 1; fi
  QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 "$XDO_PROGRAM" >"$XDO_WORK/out.txt" 2>&1 &
  pid=$!
  main=$(window "Velmoor, vers: 11 Sept 21") || fail "the main window did not appear"
  if [ "$XDO_CASE" != quit ]; then
    click 52 20 # Do It
    report=$(window "Velmoor") || fail "no error report titled Velmoor"
    focus "$report"
    if [ "$XDO_CASE" = report-abort ]; then
      xdotool key Tab
      xdotool key Return
      ended
      echo "exit code after Abort: $code"
      [ "$code" = 0 ] || fail "exit code $code after Abort"
      exit 0
    fi
    xdotool key Return
    no_window "Velmoor"
    # Still running: a second Do It reports the error again.
    click 52 20
    report=$(window "Velmoor") || fail "the program ended after OK"
    focus "$report"
    xdotool key Return
    no_window "Velmoor"
    xdotool search --onlyvisible --name "^Velmoor, vers: 11 Sept 21\$" >/dev/null || fail "the main window went away"
    echo "still running after OK"
  fi
  click 487 20 # buQuit
  ended
  echo "exit code after buQuit: $code"
  [ "$code" = 0 ] || fail "exit code $code after buQuit"
'
