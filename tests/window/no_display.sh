#!/usr/bin/env bash
# With a display that nobody answers, or that refuses the connection, the
# window program says so in one line on standard error and exits with its
# no-display code, and scripts/show-example then prints the example's report.
#
#   no_display.sh VELMOOR BUILD_DIR SOURCE_DIR
set -euo pipefail
program=$1
build=$2
src=$3
work=$(mktemp -d)
stale=""
cleanup() {
  rm -rf "$work"
  [ -z "$stale" ] || rm -f "$stale"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display number that no server holds: neither a socket nor a lock file.
free_display() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}
nobody=$(free_display 700)
refused=$(free_display $((nobody + 1)))
# A stale socket: bound once, its server gone, so a connection is refused.
mkdir -p /tmp/.X11-unix
stale="/tmp/.X11-unix/X$refused"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$stale"

# case name, then the environment of the program
cases=(
  "no server at the display|DISPLAY=:$nobody"
  "a stale socket that refuses|DISPLAY=:$refused"
  "nothing listening on TCP|DISPLAY=127.0.0.1:$nobody"
  "a stale Wayland display|WAYLAND_DISPLAY=$work/wayland-gone"
  "both stale|DISPLAY=:$nobody WAYLAND_DISPLAY=$work/wayland-gone"
)
cd "$work"
for c in "${cases[@]}"; do
  name=${c%%|*}
  read -r -a vars <<<"${c#*|}"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${vars[@]}" "$program" >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  lines=$(wc -l <"$work/err")
  if [ "$status" -ne 3 ]; then fail "$name: exit code $status, not 3"; fi
  if [ "$lines" -ne 1 ] || ! grep -q '^velmoor: cannot open a display (' "$work/err"; then
    fail "$name: standard error is not the one line:"
    sed 's/^/    /' "$work/err"
  fi
  if [ -s "$work/out" ]; then fail "$name: wrote to standard output"; fi
done

# The example's script falls back to the report of the same run.
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$nobody" "$src/scripts/show-example" "$build" >"$work/out" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then fail "show-example: exit code $status"; fi
for want in "does not answer" "No error encountered loading source into meSource from file"; do
  grep -qF "$want" "$work/out" || fail "show-example: no line with \"$want\""
done
(cd "$src/examples" && "$build/cli/velmoor-tally") >"$work/report"
tail -n "$(wc -l <"$work/report")" "$work/out" | cmp -s - "$work/report" ||
  fail "show-example: its report is not the runner's report of the example"

if [ "$failures" -gt 0 ]; then
  cat "$work/out"
  exit 1
fi
echo "no display: passed"
