#!/usr/bin/env bash
# The Win32 window's memory under Wine, the program being one Linux process
# whose resident high-water mark (VmHWM) the kernel keeps and starts afresh
# on request (/proc/PID/clear_refs): "Do It" on a file of N record lines (the
# Linux window benchmark's lines), then Select All, Delete and undo in each
# pane with the peak over those steps; then "Do It" on a sparse file of 4 GiB
# of zero bytes, which holds no line. Needs Wine and Xvfb; makes a session of
# its own. Runs R rounds (default 1), each a fresh program.
#
#   bench/win32/memory.sh WINDOWS_BUILD [LINES] [ROUNDS]    (default 10000000 1)
set -euo pipefail
build="$(cd "$1" && pwd)"
lines="${2:-10000000}"
rounds="${3:-1}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/win32/wine_session.sh
source "$here/wine_session.sh"
driver="$build/tests/win32/driver/velmoor-win32-driver.exe"
program="$build/app/velmoor.exe"
SOURCE=2 DOIT=5 OUTPUT=6

mib() { awk "/^$1/ { print int(\$2 / 1024) }" "/proc/$2/status"; }

# Starts the program in the current folder; sets `pid`.
start_program() {
  rm -f exit
  ( wine "$program" >/dev/null 2>&1; echo $? >exit ) </dev/null &
  wine "$driver" wait TvelmoorF1 >/dev/null
  sleep 1
  pid=$(pgrep -f "$program" | head -n 1)
}

stop_program() {
  wine "$driver" wait TvelmoorF1 close gone 600000 >/dev/null
  for _ in $(seq 600); do [ -f exit ] && break; sleep 0.1; done
}

work="$session/work"
mkdir -p "$work/records" "$work/sparse"
cd "$work/records"
awk -v n="$lines" 'BEGIN { split("Alabama,Alaska,Arizona,New Hampshire,North Carolina,Wyoming", names, ",");
  for (i = 0; i < n; i++) {
    if (i % 50 == 0) printf "* comment line %d\r\n", i;
    else if (i % 97 != 0) printf "%s,%d,%d\r\n", names[i % 6 + 1], i % 900, 100 + i % 900;
    else printf "\r\n";
  } }' >StatesWithArea.txt
bytes=$(stat -c %s StatesWithArea.txt)
fileMiB=$((bytes / 1048576))
echo "== $lines lines, $bytes bytes ($fileMiB MiB)"
for round in $(seq "$rounds"); do
  cd "$work/records"
  start_program
  doit=$(wine "$driver" wait TvelmoorF1 doit $DOIT $SOURCE $OUTPUT | tr -d '\r' | awk '$1 == "doit" { print $2 }')
  echo "round $round: Do It until painted $doit s, peak $(mib VmHWM "$pid") MiB"
  for pane in $SOURCE $OUTPUT; do
    echo 5 >"/proc/$pid/clear_refs"
    before=$(mib VmRSS "$pid")
    wine "$driver" wait TvelmoorF1 clickat $pane 5 5 1 key ctrl+a key delete idle paint $pane linecount $pane \
      key ctrl+z idle paint $pane linecount $pane | tr -d '\r' | grep '^linecount' | tr '\n' ' ' >"$work/steps"
    peak=$(mib VmHWM "$pid")
    echo "round $round: pane $pane Select All, Delete, undo: $(cat "$work/steps")peak $peak MiB ($before MiB before;" \
      "$(echo "scale=2; $peak / $fileMiB" | bc) times the file)"
  done
  stop_program
done

cd "$work/sparse"
truncate -s 4G StatesWithArea.txt
start_program
doit=$(wine "$driver" wait TvelmoorF1 doit $DOIT $SOURCE $OUTPUT text $SOURCE | tr -d '\r')
echo "sparse 4 GiB: $(echo "$doit" | awk '$1 == "doit" { print "Do It " $2 " s" }'), peak $(mib VmHWM "$pid") MiB"
echo "sparse 4 GiB: source pane: $(echo "$doit" | grep '^text' | cut -d' ' -f3-)"
stop_program
