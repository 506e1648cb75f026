#!/usr/bin/env bash
# Builds the Windows installer from a finished Windows build into a scratch
# folder and runs it under Wine in a scratch prefix, the way a user or an
# administrator's script would: a silent install into Program Files, the
# registered uninstaller, the Start-menu entry and the window it opens, the
# installed velmoor-tally.exe tallying the shipped example, an install over the
# first one, a silent uninstall that waits (_?=) and leaves no program file
# behind, and an install into a chosen folder removed by the registered quiet
# uninstall command.
# Usage: check-nsis.sh CPACK BUILD_DIR SOURCE_DIR VERSION HAS_WINDOW(0|1)
# No pipefail: several checks read only the start of a pipe.
set -eu
cpack=$1 build=$2 source=$3 version=$4 has_window=$5
command -v wine >/dev/null && command -v wineserver >/dev/null || { echo "Wine is not installed (scripts/install-deps --all)"; exit 1; }
scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
# No .NET or HTML engine offered in a dialog, and no menu entries written into
# the real user's desktop for the scratch prefix's Start menu.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=""
# True while the process runs: one that has ended counts as ended before it
# is reaped, too. Every wait below polls for what it waits for; the test's
# time limit is the only one.
running() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  # SIGTERM, so that the server removes its lock file.
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Start-menu entry is started on an X server of the test's own, where
# there is one; the silent installs and the runner need none.
if [ "$has_window" = 1 ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  for n in $(seq 70 99); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    # It makes its socket once it takes clients, or ends (the display is taken).
    while [ ! -e "/tmp/.X11-unix/X$n" ] && running "$xvfb_pid"; do sleep 0.01; done
    if [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
    kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
  done
  [ -n "${DISPLAY:-}" ] || echo "note: no X server could be started; the Start-menu entry is not started"
fi

"$cpack" -G NSIS --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack -G NSIS"; exit 1; }
installer="$scratch/out/Velmoor-${version}-win64.exe"
[ -f "$installer" ] || { ls "$scratch/out"; echo "FAIL: no $(basename "$installer")"; exit 1; }
objdump -f "$installer" | grep -q 'file format pei-x86-64' || fail "the installer is not a 64-bit program"

wineboot -i >/dev/null 2>&1
wineserver -w
# One server for all the programs below, and Wine's services started once
# with their output away from this script's pipes.
wineserver -p >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1

drive_c="$WINEPREFIX/drive_c"
instdir="$drive_c/Program Files/Velmoor"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmoor.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoor'
regvalue() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }'; }
files_in() { (cd "$1" && find . -type f | sort); }
# Runs a Windows command line as it is written, through a batch file: wine
# would quote an argument with a blank in it, and the uninstaller's _?= and
# the installer's /D= must not be quoted. cmd waits for each program of a batch.
run_cmdline() {
  printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" >"$drive_c/velmoor-test.bat"
  wine cmd /c 'C:\velmoor-test.bat'
}

expected="$scratch/expected"
{
  echo ./Uninstall.exe
  echo ./bin/velmoor-tally.exe
  [ "$has_window" = 1 ] && echo ./bin/velmoor.exe
  echo ./examples/StatesWithArea.txt
} | sort >"$expected"

check_installed() { # what: where the checks are, for the messages
  local what=$1 dir=$2 windir=$3
  files_in "$dir" | diff -u "$expected" - || fail "$what: the installed files differ"
  [ "$(regvalue DisplayName)" = Velmoor ] || fail "$what: DisplayName is '$(regvalue DisplayName)'"
  [ "$(regvalue DisplayVersion)" = "$version" ] || fail "$what: DisplayVersion is '$(regvalue DisplayVersion)'"
  [ "$(regvalue InstallLocation)" = "$windir" ] || fail "$what: InstallLocation is '$(regvalue InstallLocation)'"
  [ "$(regvalue UninstallString)" = "\"$windir\\Uninstall.exe\"" ] ||
    fail "$what: UninstallString is '$(regvalue UninstallString)'"
  [ "$(regvalue QuietUninstallString)" = "\"$windir\\Uninstall.exe\" /S" ] ||
    fail "$what: QuietUninstallString is '$(regvalue QuietUninstallString)'"
  if [ "$has_window" = 1 ]; then
    [ -f "$shortcut" ] || fail "$what: no Start-menu entry"
    # The entry starts velmoor.exe with the icon it carries, in the user's folder.
    # A link keeps its target's path in 8-bit characters, its working folder
    # and icon location in UTF-16, each after a length.
    strings -a "$shortcut" | grep -qxF "$windir\\bin\\velmoor.exe" || fail "$what: the entry does not start velmoor.exe"
    strings -el "$shortcut" >"$scratch/lnk"
    grep -qF "$windir\\bin\\velmoor.exe" "$scratch/lnk" || fail "$what: the entry has not the icon of velmoor.exe"
    grep -qxF "%USERPROFILE%" "$scratch/lnk" || fail "$what: the entry does not start in %USERPROFILE%"
    [ "$(regvalue DisplayIcon)" = "\"$windir\\bin\\velmoor.exe\",0" ] || fail "$what: DisplayIcon is '$(regvalue DisplayIcon)'"
  fi
}

# 1. Silent install into the default folder.
wine "$installer" /S || fail "the silent install exits $?"
check_installed "default install" "$instdir" 'C:\Program Files\Velmoor'

# 2. The installed runner works, from the example's folder and on the
#    installed example by its Windows path.
tally="$instdir/bin/velmoor-tally.exe"
[ "$(wine "$tally" --version)" = "velmoor-tally $version" ] || fail "velmoor-tally.exe --version says '$(wine "$tally" --version)'"
want="The total of the numbers in the lines is.... 3796676"
got=$(cd "$source/examples" && wine "$tally" | tail -n 1)
[ "$got" = "$want" ] || fail "velmoor-tally.exe on examples/StatesWithArea.txt gives '$got'"
got=$(wine "$tally" 'C:\Program Files\Velmoor\examples\StatesWithArea.txt' | tail -n 1)
[ "$got" = "$want" ] || fail "velmoor-tally.exe on the installed example gives '$got'"
cmp -s "$source/examples/StatesWithArea.txt" "$instdir/examples/StatesWithArea.txt" || fail "the installed example differs"

# 2b. The Start-menu entry starts the window program in a clean system: it
#     needs no library beyond the system's. Closing its window ends it.
if [ "$has_window" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  caption="Velmoor, vers: 11 Sept 21"
  window=""
  if wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Velmoor.lnk' >/dev/null 2>&1; then
    until window=$(xdotool search --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$window" ]; do sleep 0.01; done
  else
    fail "starting the Start-menu entry exits $?"
  fi
  if [ -n "$window" ]; then
    wine taskkill /im velmoor.exe >/dev/null 2>&1 || true
    while xdotool search --name "^$caption\$" >/dev/null 2>&1; do sleep 0.01; done
  fi
fi

# 3. Installing again over the first installation gives the same result.
wine "$installer" /S || fail "the second silent install exits $?"
check_installed "second install" "$instdir" 'C:\Program Files\Velmoor'

# 4. Silent uninstall, waited for with _?=, which leaves the uninstaller
#    itself in place and nothing else.
run_cmdline '"C:\Program Files\Velmoor\Uninstall.exe" /S _?=C:\Program Files\Velmoor' || fail "the silent uninstall exits $?"
[ "$(files_in "$instdir")" = ./Uninstall.exe ] || { files_in "$instdir"; fail "program files remain after uninstalling"; }
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry remains in the registry"
[ -e "$shortcut" ] && fail "the Start-menu entry remains"
rm -rf "$instdir"

# 5. Install into a chosen folder; the registered quiet uninstall command,
#    as a management tool runs it (without _?=, so it returns at once and
#    finishes from a copy of itself), removes the programs and keeps a file
#    of the user's.
custom="$drive_c/Tools/Velmoor"
wine "$installer" /S '/D=C:\Tools\Velmoor' || fail "the silent install into C:\\Tools\\Velmoor exits $?"
check_installed "install into C:\\Tools\\Velmoor" "$custom" 'C:\Tools\Velmoor'
[ -e "$instdir" ] && fail "the install into C:\\Tools\\Velmoor also wrote to Program Files"
echo "mine" >"$custom/examples/StatesWithArea-mine.txt"
run_cmdline "$(regvalue QuietUninstallString)" || fail "the quiet uninstall command exits $?"
# The uninstaller's copy, run from a folder ~nsu*.tmp in the temporary
# folder, removes the uninstaller and then the rest: it is done when it has
# ended (Wine's processes show their Windows command lines; one that has
# ended unreaped shows none).
while [ -e "$custom/Uninstall.exe" ]; do sleep 0.01; done
while grep -qa '[~]nsu' /proc/[0-9]*/cmdline 2>/dev/null; do sleep 0.01; done
[ "$(files_in "$custom")" = ./examples/StatesWithArea-mine.txt ] ||
  { files_in "$custom"; fail "after the quiet uninstall the folder holds more than the user's file"; }
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry remains after the quiet uninstall"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Velmoor-${version}-win64.exe: all checks passed under Wine"
