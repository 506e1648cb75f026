#!/usr/bin/env bash
# The Win32 window's panes with one long line, under Wine: a file of three
# lines, the middle one of CHARS characters (words of six letters and a
# blank) ending in " THE-END". Prints "Do It" until both panes have painted,
# then a keystroke and a Backspace with their paint 100 characters into the
# long line and 5 from its end in each pane, a caret move down, a scroll
# step and a page in the wrapping report, resize steps of the window, and
# where each pane shows the line's last character once the caret is there;
# then page, scroll and keystroke steps in a file of 300 lines of 20,000
# characters. Needs Wine and Xvfb; makes a session of its own.
#
#   bench/win32/long-line.sh WINDOWS_BUILD [CHARS]   (default 2000000)
set -euo pipefail
build="$(cd "$1" && pwd)"
chars="${2:-2000000}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/win32/wine_session.sh
source "$here/wine_session.sh"
driver="$build/tests/win32/driver/velmoor-win32-driver.exe"
SOURCE=2 OUTPUT=6
mkdir -p "$session/work"
cd "$session/work"
awk -v n="$chars" 'BEGIN { printf "First,1\r\nLong,1,"; for (i = 0; i < n; i++) printf (i % 7 == 6 ? " " : "x");
                          printf " THE-END\r\nLast,2\r\n" }' >StatesWithArea.txt
( wine "$build/app/velmoor.exe" >/dev/null 2>&1 ) </dev/null &
d() { wine "$driver" wait TvelmoorF1 "$@" | tr -d '\r' | { grep -v '^window' || true; }; }
d >/dev/null
d doit 5 $SOURCE $OUTPUT
# The report: two lines of its own, "First,1", then the long line.
out_at=$(d lineindex $OUTPUT 3 | awk '{ print $4 }')
out_len=$(d linelength $OUTPUT "$out_at" | awk '{ print $4 }')
src_at=$(d lineindex $SOURCE 1 | awk '{ print $4 }')
src_len=$(d linelength $SOURCE "$src_at" | awk '{ print $4 }')
for pane in $SOURCE $OUTPUT; do
  at=$src_at len=$src_len
  [ $pane = $OUTPUT ] && at=$out_at len=$out_len
  echo "pane $pane, 100 characters in:"
  d setsel $pane $((at + 100)) $((at + 100)) paint $pane bench $pane char 9 bench $pane back 9 | grep bench
  echo "pane $pane, 5 characters before the end:"
  d setsel $pane $((at + len - 5)) $((at + len - 5)) paint $pane bench $pane char 9 bench $pane back 9 | grep bench
done
d setsel $OUTPUT $((out_at + out_len / 2)) $((out_at + out_len / 2)) paint $OUTPUT bench $OUTPUT down 9 \
  bench $OUTPUT scroll 9 bench $OUTPUT page 9 | grep bench
d benchresize 9 $SOURCE $OUTPUT | grep bench
d setsel $SOURCE $((src_at + src_len - 1)) $((src_at + src_len - 1)) paint $SOURCE posfromchar $SOURCE \
  $((src_at + src_len - 1)) setsel $OUTPUT $((out_at + out_len - 1)) $((out_at + out_len - 1)) paint $OUTPUT \
  posfromchar $OUTPUT $((out_at + out_len - 1))
wine "$driver" wait TvelmoorF1 close gone 20000 >/dev/null || true

# Then many lines just past a segment: 300 lines of 20,000 characters, each
# new line in view cut into two segments and laid out from its start.
echo "300 lines of 20,000 characters:"
mkdir -p "$session/many"
cd "$session/many"
awk 'BEGIN { for (l = 0; l < 300; l++) { printf "Line%d ", l; for (i = 0; i < 20000; i++) printf (i % 7 == 6 ? " " : "x");
             printf ",%d\r\n", l } }' >StatesWithArea.txt
( wine "$build/app/velmoor.exe" >/dev/null 2>&1 ) </dev/null &
d >/dev/null
d doit 5 $SOURCE $OUTPUT
for pane in $SOURCE $OUTPUT; do
  d setsel $pane 0 0 paint $pane bench $pane page 9 bench $pane scroll 9 bench $pane char 9 | grep bench
done
wine "$driver" wait TvelmoorF1 close gone 20000 >/dev/null || true
