# Sourced by the benchmarks in this folder: a Wine session of the script's
# own (Xvfb and a fresh prefix at 96 dpi, tests/win32/session.sh), stopped
# when the script exits, with WINEPREFIX and DISPLAY exported for it.
# Sets `session` to the session's folder.
session_script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/win32" && pwd)/session.sh"
session=$(mktemp -d)/session
"$session_script" start "$session" 96 >/dev/null
# shellcheck disable=SC2064
trap "\"$session_script\" stop \"$session\"" EXIT
export WINEPREFIX="$session/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY=$(cat "$session/display")
export DISPLAY
