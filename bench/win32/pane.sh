#!/usr/bin/env bash
# The Win32 window's panes at scale, under Wine: for each size, "Do It" on a
# file of that many record lines (from the click until the window is idle
# again and both panes have painted), the peak working set of the program
# (its resident high-water mark as the kernel reports it, the program being
# one Linux process under Wine), then a keystroke, a Backspace, a caret move,
# a scroll step, a page and a turn of the wheel in the loaded panes, each
# with its paint, at the start and at the end of the text; then resize steps
# of the window and steps of the splitter between the panes. With a Linux
# release build, bench-window-doit times the Linux window on the same file
# in the same run. Needs Wine and Xvfb; makes a session of its own.
#
#   bench/win32/pane.sh WINDOWS_BUILD [LINUX_BUILD] [LINES...]   (default 1000000 10000000)
set -euo pipefail
build="$(cd "$1" && pwd)"
shift
linux=""
if [ $# -gt 0 ] && [ -d "$1" ]; then
  linux="$(cd "$1" && pwd)"
  shift
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/win32/wine_session.sh
source "$here/wine_session.sh"
driver="$build/tests/win32/driver/velmoor-win32-driver.exe"
program="$build/app/velmoor.exe"
QUIT=1 SOURCE=2 DOIT=5 OUTPUT=6 SPLITTER=7

for lines in "${sizes[@]}"; do
  work="$session/work-$lines"
  mkdir -p "$work"
  cd "$work"
  # The same lines as the Linux window's benchmark writes (bench/window/source_lines.cpp).
  awk -v n="$lines" 'BEGIN { split("Alabama,Alaska,Arizona,New Hampshire,North Carolina,Wyoming", names, ",");
    for (i = 0; i < n; i++) {
      if (i % 50 == 0) printf "* comment line %d\r\n", i;
      else if (i % 97 != 0) printf "%s,%d,%d\r\n", names[i % 6 + 1], i % 900, 100 + i % 900;
      else printf "\r\n";
    } }' >StatesWithArea.txt
  bytes=$(stat -c %s StatesWithArea.txt)
  echo "== $lines lines, $bytes bytes ($((bytes / 1048576)) MiB)"
  if [ -n "$linux" ] && [ -x "$linux/bench/window/bench-window-doit" ]; then
    QT_QPA_PLATFORM=offscreen "$linux/bench/window/bench-window-doit" "$lines" 2>/dev/null | sed 's/^/linux: /'
  fi
  ( wine "$program" >/dev/null 2>&1; echo $? >exit ) </dev/null &
  wine "$driver" wait TvelmoorF1 >/dev/null
  sleep 1
  pid=$(pgrep -f "$program" | head -n 1)
  # Three presses, as the Linux benchmark makes: each run empties the panes and loads the file afresh.
  wine "$driver" wait TvelmoorF1 doit $DOIT $SOURCE $OUTPUT doit $DOIT $SOURCE $OUTPUT doit $DOIT $SOURCE $OUTPUT \
    text 4 | tr -d '\r' | grep -v '^window' >"$work/presses"
  sed 's/^/wine: /' "$work/presses"
  echo "wine: Do It until painted: $(awk '$1 == "doit" { print $2 }' "$work/presses" | sort -n | sed -n 2p) s (median of 3)"
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  echo "wine: peak working set after Do It $((peak / 1024)) MiB ($(echo "scale=2; $peak * 1024 / $bytes" | bc) times the file)"
  # At the start of each pane, then at its end (EM_SETSEL past the end puts
  # the caret there and the view follows it).
  for pane in $SOURCE $OUTPUT; do
    wine "$driver" wait TvelmoorF1 bench $pane char 21 bench $pane back 21 bench $pane down 21 bench $pane scroll 21 \
      bench $pane page 21 bench $pane wheel 21 setsel $pane 2147483647 2147483647 paint $pane \
      bench $pane char 21 bench $pane back 21 bench $pane scroll 21 | tr -d '\r' | grep '^bench' |
      awk -v n=0 '{ n++; where = n <= 6 ? "start" : "end"; printf "wine: pane %s at the %s: %-6s median %s ms, max %s ms\n", $2, where, $3, $4, $5 }'
  done
  wine "$driver" wait TvelmoorF1 benchresize 21 $SOURCE $OUTPUT | tr -d '\r' | grep '^benchresize' |
    awk '{ printf "wine: a resize step of the window with both panes: median %s ms, max %s ms\n", $2, $3 }'
  wine "$driver" wait TvelmoorF1 benchsplit 21 $SPLITTER $SOURCE $OUTPUT | tr -d '\r' | grep '^benchsplit' |
    awk '{ printf "wine: a splitter step between both panes: median %s ms, max %s ms\n", $2, $3 }'
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  echo "wine: peak working set at the end $((peak / 1024)) MiB ($(echo "scale=2; $peak * 1024 / $bytes" | bc) times the file)"
  start=$(date +%s.%N)
  wine "$driver" wait TvelmoorF1 close gone 600000 >/dev/null
  for _ in $(seq 600); do [ -f exit ] && break; sleep 0.1; done
  echo "wine: close $(echo "$(date +%s.%N) - $start" | bc) s, exit $(cat exit)"
  cd "$session"
  rm -rf "$work"
done
