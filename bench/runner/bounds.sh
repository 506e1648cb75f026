#!/usr/bin/env bash
# The runner's bounds on files built to stress them: wall time and peak
# memory (/usr/bin/time -v), min/median/max of RUNS runs each, of
#   1. a sparse 4 GiB file of zero bytes (no lines), default output and
#      --json, on 1, 2 and 4 threads;
#   2. standard output on a full disk (/dev/full): exit code and message;
#   3. a 300 MB first line without a number and 100,000 records, against
#      300 MB of records, and one line of 3 GB (made and deleted here);
#   4. 300 MB of records on processors 0-3 with a busy loop on processor 3,
#      on 2 threads and on 4;
#   5. --json on 5,000,000 lines, less the start of the same program on an
#      empty file.
# With a Windows build, velmoor-tally.exe does the same under Wine (rows 1-5;
# a session of its own, bench/win32/wine_session.sh), side by side.
#
#   bench/runner/bounds.sh LINUX_BUILD [WINDOWS_BUILD]   (RUNS=5, WORK=a temporary folder)
set -euo pipefail
linux="$(cd "$1" && pwd)/cli/velmoor-tally"
windows=""
[ $# -ge 2 ] && windows="$(cd "$2" && pwd)/cli/velmoor-tally.exe"
here="$(cd "$(dirname "$0")" && pwd)"
runs="${RUNS:-5}"
work="${WORK:-$(mktemp -d)}"
mkdir -p "$work"
busy=""
cleanup() {
  [ -n "$busy" ] && kill "$busy" 2>/dev/null
  rm -f "$work"/zeros4g.txt "$work"/long300.txt "$work"/rec300.txt "$work"/line3g.txt "$work"/json5m.txt \
    "$work"/empty.txt "$work"/time.txt
}
trap cleanup EXIT
if [ -n "$windows" ]; then
  # shellcheck source=bench/win32/wine_session.sh
  source "$here/../win32/wine_session.sh"
  trap 'cleanup; "$session_script" stop "$session"' EXIT
fi
cd "$work"

truncate -s 4G zeros4g.txt
: >empty.txt
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "Place %d,%d\n", i, i % 1000 + 10 }' >records.tmp
{ printf 'Long'; head -c 300000000 /dev/zero | tr '\0' 'a'; printf '\n'; cat records.tmp; } >long300.txt
while [ "$(stat -c %s rec300.txt 2>/dev/null || echo 0)" -lt 300000000 ]; do cat records.tmp >>rec300.txt; done
{ printf 'Big'; head -c 3000000000 /dev/zero | tr '\0' 'b'; printf ',1,234\nLast,12\n'; } >line3g.txt
awk 'BEGIN { for (i = 0; i < 5000000; i++) printf "Place %d,%d,%03d\r\n", i, i % 100, i % 1000 }' >json5m.txt
rm -f records.tmp

# measure LABEL ENV... -- PROGRAM ARGS: min/median/max of wall seconds and peak MiB.
measure() {
  local label="$1"
  shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  local secs=() mibs=() rc=0
  for _ in $(seq "$runs"); do
    rc=0
    env "${env[@]}" /usr/bin/time -v -o time.txt "$@" >/dev/null 2>&1 || rc=$?
    secs+=("$(awk -F': ' '/Elapsed/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i];
                                      print s }' time.txt)")
    mibs+=("$(awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1024 }' time.txt)")
  done
  stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
  printf '%-58s exit %d  s %-20s MiB %s\n' "$label" "$rc" "$(stats "${secs[@]}")" "$(stats "${mibs[@]}")"
}

for system in linux windows; do
  prog="$linux"
  run=()
  if [ $system = windows ]; then
    [ -z "$windows" ] && continue
    prog="$windows"
    run=(wine)
  fi
  echo "== $system: $prog"
  echo "-- row 1: sparse 4 GiB of zero bytes"
  for t in 1 2 4; do
    measure "zeros, default output, $t threads" VELMOOR_TALLY_THREADS=$t -- "${run[@]}" "$prog" zeros4g.txt
    measure "zeros, --json, $t threads" VELMOOR_TALLY_THREADS=$t -- "${run[@]}" "$prog" --json zeros4g.txt
  done
  echo "-- row 2: standard output on a full disk"
  for args in "" "--json"; do
    # shellcheck disable=SC2086
    rc=0 && msg=$("${run[@]}" "$prog" $args rec300.txt 2>&1 >/dev/full) || rc=$?
    printf '%-58s exit %d  %s\n' "full disk ${args:-default output}" "$rc" "$msg"
  done
  echo "-- row 3: long lines"
  measure "300 MB first line and 100,000 records" -- "${run[@]}" "$prog" long300.txt
  measure "300 MB of records" -- "${run[@]}" "$prog" rec300.txt
  measure "300 MB first line, one thread" VELMOOR_TALLY_THREADS=1 -- "${run[@]}" "$prog" long300.txt
  measure "300 MB of records, one thread" VELMOOR_TALLY_THREADS=1 -- "${run[@]}" "$prog" rec300.txt
  measure "a line of 3 GB" -- "${run[@]}" "$prog" line3g.txt
  echo "-- row 4: processors 0-3, processor 3 busy"
  taskset -c 3 sh -c 'while :; do :; done' &
  busy=$!
  for t in 2 4; do
    measure "300 MB of records, $t threads" VELMOOR_TALLY_THREADS=$t -- taskset -c 0-3 "${run[@]}" "$prog" rec300.txt
  done
  kill "$busy"
  busy=""
  echo "-- row 5: --json on 5,000,000 lines, and the program's start"
  measure "--json, 5,000,000 lines" -- "${run[@]}" "$prog" --json json5m.txt
  measure "--json, an empty file (the start)" -- "${run[@]}" "$prog" --json empty.txt
done
