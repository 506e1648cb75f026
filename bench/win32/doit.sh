#!/usr/bin/env bash
# Times one "Do It" of the Win32 window program under Wine on a file of N
# record lines (default 1,000,000, about 22 MB): from the press of the button
# until the program handles messages again, then the close until it has
# ended. Needs Wine and Xvfb; makes a session of its own (tests/win32/session.sh).
#
#   bench/win32/doit.sh BUILD_DIR [LINES]      BUILD_DIR: the windows preset's build
set -euo pipefail
build="$(cd "$1" && pwd)"
lines="${2:-1000000}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/win32/wine_session.sh
source "$here/wine_session.sh"
work="$session/work"
mkdir -p "$work"
cd "$work"
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "State%07d,%d,%03d\r\n", i, i % 1000, i % 997 }' >StatesWithArea.txt
driver="$build/tests/win32/driver/velmoor-win32-driver.exe"
( wine "$build/app/velmoor.exe" >/dev/null 2>&1; echo $? >exit ) </dev/null &
wine "$driver" wait TvelmoorF1 >/dev/null
start=$(date +%s.%N)
wine "$driver" wait TvelmoorF1 click 5 idle text 4 | tr -d '\r' | sed 's/^text 4 /total /'
run=$(echo "$(date +%s.%N) - $start" | bc)
start=$(date +%s.%N)
wine "$driver" wait TvelmoorF1 close gone >/dev/null
for _ in $(seq 600); do [ -f exit ] && break; sleep 0.1; done
close=$(echo "$(date +%s.%N) - $start" | bc)
echo "lines $lines, bytes $(stat -c %s StatesWithArea.txt): Do It ${run} s, close ${close} s, exit $(cat exit)"
