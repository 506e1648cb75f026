#!/bin/sh
# Starts the real program on a bare X server (no window manager) and checks
# that its window maps with its caption, at its position and size.
#   xvfb_smoke.sh VELMOOR DPI
set -eu
program=$1
dpi=$2
case $dpi in
  96) expect_size="545 477" ;;
  144) expect_size="818 716" ;;
  *) echo "no expectation for $dpi dpi"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SMOKE_PROGRAM="$program" SMOKE_DPI="$dpi" SMOKE_SIZE="$expect_size" SMOKE_WORK="$work"
"$(dirname "$0")/with-xvfb.sh" sh -c '
  cd "$SMOKE_WORK"
  QT_QPA_PLATFORM=xcb QT_FONT_DPI=$SMOKE_DPI "$SMOKE_PROGRAM" >"$SMOKE_WORK/out.txt" 2>&1 &
  pid=$!
  # True while the program runs (also once it has ended but is not yet reaped).
  running() {
    state=$(sed "s/^.*) //" "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
  }
  found=""
  # The window may exist a moment before it is mapped: wait until it is
  # viewable, or the program has ended (the time limit of the test is the only one).
  while running $pid; do
    if xwininfo -name "Velmoor, vers: 11 Sept 21" >"$SMOKE_WORK/info.txt" 2>/dev/null &&
       grep -q "Map State: *IsViewable" "$SMOKE_WORK/info.txt"; then found=1; break; fi
    sleep 0.01
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  [ -n "$found" ] || { echo "no window with the caption"; cat "$SMOKE_WORK/out.txt"; exit 1; }
  x=$(sed -n "s/.*Absolute upper-left X: *//p" "$SMOKE_WORK/info.txt")
  y=$(sed -n "s/.*Absolute upper-left Y: *//p" "$SMOKE_WORK/info.txt")
  w=$(sed -n "s/.*Width: *//p" "$SMOKE_WORK/info.txt")
  h=$(sed -n "s/.*Height: *//p" "$SMOKE_WORK/info.txt")
  state=$(sed -n "s/.*Map State: *//p" "$SMOKE_WORK/info.txt")
  echo "window at $x,$y size $w x $h ($state)"
  [ "$state" = IsViewable ] && [ "$x $y" = "933 296" ] && [ "$w $h" = "$SMOKE_SIZE" ]
'
