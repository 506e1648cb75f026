#!/usr/bin/env bash
# One test of the Win32 window program under Wine: starts the program (or the
# probe) in a fresh folder of the session made by session.sh, works it with
# the driver from another process and checks what the driver reads back and
# the program's exit code.
#
#   window_test.sh SESSION_DIR SCENARIO
# with VELMOOR_EXE, VELMOOR_PROBE and VELMOOR_DRIVER naming the programs.
set -euo pipefail
session="$1"
scenario="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$session/prefix"
DISPLAY=$(cat "$session/display")
export DISPLAY
wine="${VELMOOR_WINE:-wine}"
work=$(mktemp -d "$session/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts a Windows program in the background; its exit code lands in $work/exit
# (which the driver watches: VELMOOR_ENDED).
start() {
  started=("$@")
  launch "$@"
}
launch() {
  rm -f "$work/exit"
  ( set +e; "$wine" "$@" >"$work/stdout" 2>"$work/stderr"; echo $? >"$work/exit" ) </dev/null &
  program=$!
  seen=0
}
export VELMOOR_ENDED=exit
# Runs the driver with the given steps; its output is in $work/out. Wine now
# and then fails to start a program while others start: it ends at once with
# 1 and says nothing. Such a program, which never showed a window, is
# started again, twice at most.
drive() {
  local attempt
  for attempt in 1 2 3; do
    if "$wine" "$VELMOOR_DRIVER" "$@" >"$work/out" 2>"$work/driver-err"; then
      seen=1
      break
    fi
    if [ "$seen" = 0 ] && [ "$attempt" -lt 3 ] && grep -q '^fail the program ended before its window came' "$work/out" &&
       [ "$(cat "$work/exit")" = 1 ] && [ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ]; then
      echo "note: Wine did not start the program; it is started again"
      wait "$program" || true
      launch "${started[@]}"
      continue
    fi
    fail "driver: $(tail -n 1 "$work/out") $(cat "$work/driver-err")"
    break
  done
  tr -d '\r' <"$work/out" >"$work/out.lf" && mv "$work/out.lf" "$work/out"
}
expect_line() {
  grep -qxF -- "$1" "$work/out" || { fail "expected the line: $1"; sed 's/^/  got: /' "$work/out"; }
}
# Waits for the program to end (the test's time limit is the only one).
expect_exit() {
  wait "$program" || true
  if [ ! -f "$work/exit" ]; then fail "the program did not end"; return; fi
  local code
  code=$(cat "$work/exit")
  [ "$code" = "$1" ] || fail "exit code $code, expected $1 (stderr: $(cat "$work/stderr"))"
}
# The bounds X,Y,W,H of control ID in the last "controls" output.
bounds() { awk -v id="$1" '$1 == "control" && $2 == id { b = $4 } END { print b }' "$work/out"; }
# The window style of control ID, as a number.
style() { echo $((16#$(awk -v id="$1" '$1 == "control" && $2 == id { s = $5 } END { print s }' "$work/out"))); }
expect_bounds() {
  local got
  got=$(bounds "$1")
  [ "$got" = "$2" ] || fail "control $1 at $got, expected $2"
}
# A label: its top and its centre (left plus half its width, rounded down).
expect_label() {
  local b
  b=$(bounds "$1")
  IFS=, read -r x y w h <<<"$b"
  [ "$y" = "$2" ] || fail "label $1 at top $y, expected $2"
  [ $((x + w / 2)) = "$3" ] || fail "label $1 centred at $((x + w / 2)) ($b), expected $3"
  [ "$x" -ge 0 ] && [ $((x + w)) -le "$4" ] || fail "label $1 ($b) not inside the client width $4"
}

# Control ids follow the layout description's order.
QUIT=1 SOURCE=2 CAPTION=3 TOTAL=4 DOIT=5 OUTPUT=6 SPLITTER=7
CAPTION_TEXT="The total of the numbers in the lines is...."
WS_HSCROLL=$((0x00100000)) WS_VSCROLL=$((0x00200000)) ES_AUTOHSCROLL=$((0x80)) ES_MULTILINE=4 ES_WANTRETURN=$((0x1000))
REPORT_TAIL='\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.'

example() {
  printf '* name, area\r\nAlpha,420\r\n\r\nBeta, 3,21\r\nGamma,17\r\nDelta,12a\r\nZ\xc3\xbcrich,1,000\r\n' >StatesWithArea.txt
}
EXAMPLE_SOURCE='* name, area\r\nAlpha,420\r\n\r\nBeta, 3,21\r\nGamma,17\r\nDelta,12a\r\nZürich,1,000\r\n'
EXAMPLE_OUTPUT='bOpenSrcOfLines function completed\r\nNo error encountered loading source into meSource from file\r\n====Ignored > > * name, area\r\nAlpha,420\r\n====Ignored > > (The source had a blank line here.)\r\nBeta, 3,21\r\nGamma,17\r\nLineFrmSource "Delta,12a"was nearly okay, but number could not be extracted\r\nZürich,1,000\r\n'

case "$scenario" in
start-96)
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 controls text $QUIT text $DOIT text $SOURCE text $OUTPUT text $CAPTION text $TOTAL focus
  expect_line "window Velmoor, vers: 11 Sept 21|933,296,545,477"
  expect_bounds $QUIT 445,8,85,25
  expect_bounds $DOIT 15,8,75,25
  expect_bounds $SOURCE 15,85,200,380
  expect_bounds $SPLITTER 216,85,15,392
  expect_bounds $OUTPUT 231,85,299,380
  expect_label $CAPTION 40 121 545
  expect_label $TOTAL 56 58 545
  expect_line "text $QUIT buQuit"
  expect_line "text $DOIT Do It"
  expect_line 'text 2 meSourceOfLines\r\n'
  expect_line 'text 6 meOutput\r\n'
  expect_line "text $CAPTION $CAPTION_TEXT"
  expect_line "text $TOTAL (Not yet known)"
  expect_line "focus $QUIT"
  # The source pane scrolls sideways (ES_AUTOHSCROLL); the output pane wraps. Both
  # are multi-line panes that take Enter, and around their one line neither
  # shows a scroll bar: the bars show only when the text exceeds the pane.
  source_style=$(style $SOURCE) output_style=$(style $OUTPUT)
  [ $((source_style & ES_AUTOHSCROLL)) = $ES_AUTOHSCROLL ] || fail "the source pane wraps"
  [ $((output_style & ES_AUTOHSCROLL)) = 0 ] || fail "the output pane does not wrap"
  for s in $source_style $output_style; do
    [ $((s & (ES_MULTILINE | ES_WANTRETURN))) = $((ES_MULTILINE | ES_WANTRETURN)) ] || fail "a pane is not a multi-line pane with Enter"
    [ $((s & (WS_HSCROLL | WS_VSCROLL))) = 0 ] || fail "a scroll bar around one line"
  done
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
start-144)
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 controls
  expect_line "window Velmoor, vers: 11 Sept 21|933,296,818,716"
  expect_bounds $QUIT 668,12,128,38
  expect_bounds $DOIT 23,12,113,38
  expect_bounds $SOURCE 23,128,300,570
  expect_bounds $SPLITTER 324,128,23,588
  expect_bounds $OUTPUT 347,128,449,570
  expect_label $CAPTION 60 183 818
  expect_label $TOTAL 84 87 818
  drive wait TvelmoorF1 drag $SPLITTER -1000 controls
  # The minimum of 30 is not scaled: the source pane keeps 30 - 1 - 23.
  expect_bounds $SPLITTER 30,128,23,588
  expect_bounds $SOURCE 23,128,6,570
  expect_bounds $OUTPUT 53,128,743,570
  drive wait TvelmoorF1 close gone
  expect_exit 0
  ;;
doit)
  example
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 click $DOIT idle text $SOURCE text $OUTPUT text $TOTAL text $CAPTION controls
  expect_line "text $SOURCE $EXAMPLE_SOURCE"
  expect_line "text $OUTPUT $EXAMPLE_OUTPUT"
  expect_line "text $TOTAL 1758"
  expect_line "text $CAPTION $CAPTION_TEXT"
  expect_label $TOTAL 56 58 545
  # A second run on a changed file starts from scratch.
  printf 'a,10\r\nb,-25\r\n' >StatesWithArea.txt
  drive wait TvelmoorF1 click $DOIT idle text $SOURCE text $OUTPUT text $TOTAL
  expect_line 'text 2 a,10\r\nb,-25\r\n'
  expect_line 'text 6 bOpenSrcOfLines function completed\r\nNo error encountered loading source into meSource from file\r\na,10\r\nb,-25\r\n'
  expect_line "text $TOTAL -15"
  rm StatesWithArea.txt
  drive wait TvelmoorF1 click $DOIT idle text $SOURCE text $OUTPUT text $TOTAL
  expect_line 'text 2 Request to open source of lines failed: There was no source of the name specified.\r\n'
  expect_line 'text 6 bOpenSrcOfLines function completed\r\nSee meSource for message about error encountered loading source into meSource from file\r\n'
  expect_line "text $TOTAL 0"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
keys)
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 focus key tab focus key tab focus key tab focus key tab focus key shift+tab focus
  printf 'focus %s\n' 1 2 5 6 1 6 >"$work/want"
  grep '^focus' "$work/out" | diff -u "$work/want" - || fail "tab order"
  # In a pane, Enter makes a line break and Tab leaves the pane.
  drive wait TvelmoorF1 key shift+tab key shift+tab focus key x key return key y key tab focus text $SOURCE
  printf 'focus %s\n' 2 5 >"$work/want"
  grep '^focus' "$work/out" | diff -u "$work/want" - || fail "focus in and out of the pane"
  expect_line 'text 2 x\r\nymeSourceOfLines\r\n'
  # Enter on a focused button presses it: "Do It" runs, then buQuit ends.
  example
  drive wait TvelmoorF1 focus key return idle text $TOTAL
  expect_line "focus $DOIT"
  expect_line "text $TOTAL 1758"
  drive wait TvelmoorF1 key tab key tab focus key return gone
  expect_line "focus $QUIT"
  expect_exit 0
  ;;
resize)
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 resize 645 577 controls
  expect_bounds $QUIT 545,8,85,25
  expect_bounds $DOIT 25,8,75,25
  expect_bounds $SOURCE 15,85,200,480
  expect_bounds $SPLITTER 216,85,15,492
  expect_bounds $OUTPUT 231,85,399,480
  expect_label $CAPTION 40 143 645
  drive wait TvelmoorF1 drag $SPLITTER 1000 controls
  expect_bounds $SPLITTER 615,85,15,492
  expect_bounds $OUTPUT 630,85,0,480
  drive wait TvelmoorF1 resize 400 300 controls drag $SPLITTER 10 controls
  expect_bounds $OUTPUT 630,85,0,203
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
splitter-paint)
  # Dragged with the real mouse, there and back, over panes full of text, in
  # small steps and in steps wider than the bar: what the screen shows of the
  # bar (and of the one pixel between it and the source pane) is the face
  # colour alone, during the drag and after it.
  example
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 click $DOIT idle face colours $SPLITTER 1 0 0 0 press $SPLITTER move 60 colours $SPLITTER 1 0 0 0 \
    move -100 40 colours $SPLITTER 1 0 0 0 move 30 release colours $SPLITTER 1 0 0 0 controls
  face=$(awk '$1 == "face" { print $2 }' "$work/out")
  [ -n "$face" ] || fail "no face colour"
  [ "$(grep -c '^colours ' "$work/out")" = 4 ] || fail "the bar was not read four times"
  while read -r line; do
    read -r _ _ count first _ <<<"$line"
    [ "$count" = 1 ] && [ "${first%%:*}" = "$face" ] || fail "the bar shows more than $face: $line"
  done < <(grep '^colours ' "$work/out")
  expect_bounds $SPLITTER 206,85,15,392
  expect_bounds $SOURCE 15,85,190,380
  expect_bounds $OUTPUT 221,85,309,380
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
resize-frames)
  # Both panes with both scroll bars, the window made larger and smaller in
  # steps: after each, what the screen shows of each pane, its frame and bars
  # included, is what it shows once the pane has painted all of itself again,
  # so no bar keeps the size or thumb it had before the step.
  awk 'BEGIN { for (i = 0; i < 400; i++) printf "Line %03d of a text wider than the source pane, so that it scrolls sideways,%d\r\n", i, i }' \
    >StatesWithArea.txt
  start "$VELMOOR_EXE"
  steps=(click $DOIT idle)
  for size in "700 600" "560 460" "640 380" "520 500"; do
    # shellcheck disable=SC2206
    steps+=(resize $size idle colours $SOURCE colours $OUTPUT redraw $SOURCE redraw $OUTPUT colours $SOURCE colours $OUTPUT)
  done
  drive wait TvelmoorF1 "${steps[@]}"
  mapfile -t seen < <(grep '^colours ' "$work/out")
  [ "${#seen[@]}" = 16 ] || fail "the panes were not read 16 times"
  for k in 0 4 8 12; do
    [ "${seen[k]}" = "${seen[k + 2]}" ] || fail "the source pane changed when painted again: ${seen[k]} / ${seen[k + 2]}"
    [ "${seen[k + 1]}" = "${seen[k + 3]}" ] || fail "the report changed when painted again: ${seen[k + 1]} / ${seen[k + 3]}"
  done
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
wrap-edits)
  # Edits inside a long line of the wrapping report wrap again only what
  # they change (the segment they fall in): after each edit, the characters
  # around it that start a row on screen are the ones that start a row once
  # the line is wrapped afresh, after the pane was made wider and narrow
  # again, which keeps the line's cuts.
  awk 'BEGIN { printf "First,1\r\n";
               for (i = 0; i < 6000; i++) { n = 1 + (i * 7) % 13; if (i == 2500) n = 150;
                 for (k = 0; k < n; k++) printf "%c", 97 + (i + k) % 26; printf " " }
               printf "\r\nLast,2\r\n" }' >StatesWithArea.txt
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 click $DOIT idle lineindex $OUTPUT 3
  line=$(awk '$1 == "lineindex" { print $4 }' "$work/out")
  [ -n "$line" ] || fail "no start of the long line"
  # The places in view around the caret where a row starts: each character
  # on a lower row than the one before it.
  rowStarts() {
    awk '$1 == "posfromchar" { if ($4 != -1 && seen && $5 > y) print $3; seen = $4 != -1; y = $5 }' "$work/out"
  }
  # Both readings below are made at the width the window has after this step.
  drive wait TvelmoorF1 resize 577 493 resize 561 493
  # Each edit: its place in the line, the units it removes, what it inserts.
  edits=("5000 0 x" "5000 1 -" "12000 0 \x20" "12000 3 -" "20000 0 $(printf 'w%.0s' $(seq 300))"
         "300 0 hello\x20world\x20" "0 10 -" "31000 2 ab\x20cd" "16000 0 $(printf 'q\x20%.0s' $(seq 40))")
  for edit in "${edits[@]}"; do
    read -r at removed inserted <<<"$edit"
    [ "$inserted" = "-" ] && inserted=""
    a=$((line + at))
    from=$((a > 150 ? a - 150 : 0))
    around=()
    for ((k = from; k <= a + 150; k++)); do around+=(posfromchar $OUTPUT $k); done
    drive wait TvelmoorF1 setsel $OUTPUT $a $((a + removed)) replacesel $OUTPUT "$inserted" \
      setsel $OUTPUT $((a + 150)) $((a + 150)) setsel $OUTPUT $from $from "${around[@]}"
    edited=$(rowStarts)
    drive wait TvelmoorF1 resize 577 493 resize 561 493 \
      setsel $OUTPUT $((a + 150)) $((a + 150)) setsel $OUTPUT $from $from "${around[@]}"
    fresh=$(rowStarts)
    [ "$(wc -w <<<"$edited")" -ge 4 ] || fail "edit at $at: only $(wc -w <<<"$edited") rows seen"
    [ "$edited" = "$fresh" ] || fail "edit at $at: rows start at $(echo $edited), wrapped afresh at $(echo $fresh)"
  done
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
long-lines)
  # Every character of a long line can be reached, seen and copied, in the
  # unwrapped source pane and the wrapping report: End goes to the line's
  # end, places all along it (past the cuts between the stretches the panes
  # lay out on their own) come into view when the caret goes there and map
  # back from the screen to themselves, and the whole line copies. The line
  # has blanks, tabs, two-byte and four-byte characters and a long word.
  awk 'BEGIN { printf "First,1\r\n"; for (i = 0; i < 30000; i++) printf "abc \303\251\t\360\237\230\200 xyz ";
               for (i = 0; i < 40000; i++) printf "n"; printf " THE-END,56\r\nLast,2\r\n" }' >StatesWithArea.txt
  long=$(sed -n 2p StatesWithArea.txt | tr -d '\r')
  units=$((30000 * 13 + 40000 + 11))
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 click $DOIT idle text $TOTAL lineindex $SOURCE 1 linelength $SOURCE 9 lineindex $OUTPUT 3 \
    linelength $OUTPUT 3
  expect_line "text $TOTAL 59"
  expect_line "linelength $SOURCE 9 $units"
  source_at=$(awk '$1 == "lineindex" && $2 == 2 { print $4 }' "$work/out")
  output_at=$(awk '$1 == "lineindex" && $2 == 6 { print $4 }' "$work/out")
  [ "$source_at" = 9 ] || fail "the long line starts at $source_at in the source pane"
  [ -n "$output_at" ] || fail "no start of the long line in the report"
  for pane in $SOURCE $OUTPUT; do
    at=$source_at
    [ $pane = $OUTPUT ] && at=$output_at
    end=$((at + units))
    # End from the line's start, and again from its last character.
    drive wait TvelmoorF1 clickat $pane 5 5 1 setsel $pane $at $at key end sel $pane \
      setsel $pane $((end - 1)) $((end - 1)) key end sel $pane
    mapfile -t sels < <(awk '$1 == "sel" { print $3, $4 }' "$work/out")
    if [ $pane = $SOURCE ]; then
      [ "${sels[0]}" = "$end $end" ] || fail "pane $pane: End from the line's start went to ${sels[0]}, not $end"
    fi
    [ "${sels[1]}" = "$end $end" ] || fail "pane $pane: End on the last row went to ${sels[1]}, not $end"
    # Places along the line: each in view once the caret is there, and a
    # click on its left edge puts the caret before it.
    for k in 0 1 16383 16384 16390 32770 65535 65536 131074 262143 262144 262150 300001 389999 390000 \
             410000 $((units - 12)) $((units - 1)); do
      p=$((at + k))
      drive wait TvelmoorF1 setsel $pane $p $p posfromchar $pane $p
      read -r x y < <(awk '$1 == "posfromchar" { print $4, $5 }' "$work/out")
      if [ "$x" -lt 0 ] || [ "$y" -lt 0 ]; then
        fail "pane $pane: unit $k is not in view after the caret went there ($x $y)"
        continue
      fi
      drive wait TvelmoorF1 clickat $pane $((x + 1)) $((y + 2)) 1 sel $pane
      # (EM_GETSEL's result holds 16 bits a place: its pointers are read.)
      got=$(awk '$1 == "sel" { print $3, $4 }' "$work/out")
      [ "$got" = "$p $p" ] || fail "pane $pane: a click on unit $k at $x,$y put the caret at $got"
    done
  done
  # The whole line, selected from the keyboard, copied and pasted into an
  # emptied source pane, comes back whole.
  drive wait TvelmoorF1 clickat $SOURCE 5 5 1 setsel $SOURCE 9 9 key home key shift+end sel $SOURCE key ctrl+c \
    settext $SOURCE "" \
    key ctrl+v length $SOURCE gettext $SOURCE $((units + 10))
  got=$(awk '$1 == "sel" { print $3, $4 }' "$work/out")
  [ "$got" = "9 $((9 + units))" ] || fail "Home, Shift+End selected $got"
  expect_line "length $SOURCE $units"
  want=$(printf '%s' "$long" | sed 's/\t/\\x09/g')
  got=$(awk '$1 == "gettext" { sub(/^gettext [0-9]+ [0-9]+ /, ""); print }' "$work/out")
  [ "$got" = "$want" ] || fail "the copy of the line differs (${#got} characters, expected ${#want})"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
late-total)
  # A command writes the total and works on for 3 s without handling a
  # message: until the window paints again the screen shows the total's old
  # text, as it shows the panes' old texts, and then the new one.
  start "$VELMOOR_PROBE" late-total
  drive wait TvelmoorF1 idle area 0 56 545 13 touch go wait-file total-set area-now 0 56 545 13 idle \
    area 0 56 545 13 text $TOTAL
  mapfile -t areas < <(grep '^area ' "$work/out")
  [ "${#areas[@]}" = 3 ] || fail "the total's row was not read three times"
  [ "${areas[1]}" = "${areas[0]}" ] || fail "the new total showed while the command was still working: ${areas[0]} / ${areas[1]}"
  [ "${areas[2]}" != "${areas[0]}" ] || fail "the new total never showed"
  expect_line "text $TOTAL 12345"
  drive wait TvelmoorF1 close gone
  expect_exit 0
  ;;
fonts-144)
  # The system's message font first as it is, then 24 pixels high (16 at 96
  # dpi), in which the caption would stand out of the window on the left:
  # the window's font is then made smaller until the caption fits, and every
  # control with text takes that one font.
  metrics='HKCU\Control Panel\Desktop\WindowMetrics'
  original=$("$wine" reg query "$metrics" /v MessageFont </dev/null 2>/dev/null | tr -d '\r' | awk '$1 == "MessageFont" { print $3 }')
  [ ${#original} -ge 8 ] || fail "no message font in the registry"
  trap '"$wine" reg add "$metrics" /v MessageFont /t REG_BINARY /d "$original" /f </dev/null >/dev/null 2>&1; rm -rf "$work"' EXIT
  for large in no yes; do
    if [ "$large" = yes ]; then
      # lfHeight is the first four bytes, little-endian: -16.
      "$wine" reg add "$metrics" /v MessageFont /t REG_BINARY /d "F0FFFFFF${original:8}" /f </dev/null >/dev/null 2>&1
    fi
    start "$VELMOOR_PROBE" fonts
    drive wait TvelmoorF1 controls
    expect_label $CAPTION 60 183 818
    expect_label $TOTAL 84 87 818
    drive wait TvelmoorF1 close gone
    expect_exit 0
    tr -d '\r' <"$work/stdout" >"$work/fonts"
    read -r _ message_height message_face < <(grep '^message ' "$work/fonts")
    window_font=$(grep '^font window ' "$work/fonts" | sed -e 's/^font window //' -e 's/ same$//')
    window_height=${window_font%% *} window_face=${window_font#* }
    if [ "$large" = yes ]; then
      [ "$message_height" = -24 ] || fail "the large message font is $message_height pixels, not -24"
      [ "$window_height" -lt 0 ] && [ "$window_height" -gt -24 ] || fail "the window's font ($window_height) is not smaller than -24"
    else
      [ "$window_height" = "$message_height" ] || fail "the window's font ($window_height) is not the message font ($message_height), which fits"
    fi
    [ "$window_face" = "$message_face" ] || fail "the window's font is $window_face, not $message_face"
    for id in $QUIT $SOURCE $CAPTION $TOTAL $DOIT $OUTPUT; do
      grep -qxF "font $id $window_height $window_face same" "$work/fonts" || fail "control $id has another font: $(cat "$work/fonts")"
    done
  done
  ;;
margins-*)
  # Each pane's text margins are an edit box's with the pane's font and
  # size, at this session's density: EM_GETMARGINS, and where the text's
  # rectangle (EM_GETRECT) starts and how far it ends from the right edge.
  start "$VELMOOR_PROBE" margins
  drive wait TvelmoorF1 close gone
  expect_exit 0
  tr -d '\r' <"$work/stdout" >"$work/margins"
  sed 's/^/measured: /' "$work/margins"
  for id in $SOURCE $OUTPUT; do
    pane=$(awk -v id="$id" '$1 == "pane" && $2 == id { $1 = ""; print }' "$work/margins")
    edit=$(awk -v id="$id" '$1 == "edit" && $2 == id { $1 = ""; print }' "$work/margins")
    [ -n "$edit" ] || fail "no edit box was measured for pane $id: $(cat "$work/margins")"
    [ "$pane" = "$edit" ] || fail "pane $id:$pane; the edit box:$edit"
  done
  ;;
report-ok)
  example
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 hold StatesWithArea.txt click $DOIT report close-report idle text $SOURCE text $OUTPUT text $TOTAL focus \
    click $DOIT report answer "&OK" idle release click $DOIT idle text $TOTAL
  expect_line "report Velmoor|Unable to open file \"StatesWithArea.txt\".$REPORT_TAIL"
  expect_line "button &OK default"
  expect_line "button Abort"
  [ "$(grep -c '^report ' "$work/out")" = 2 ] || fail "each error is reported"
  expect_line "text $SOURCE "
  expect_line "text $OUTPUT "
  expect_line "text $TOTAL (Not yet known)"
  expect_line "focus $DOIT"
  expect_line "text $TOTAL 1758"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
report-abort)
  example
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 hold StatesWithArea.txt click $DOIT report answer Abort gone
  expect_exit 0
  ;;
close)
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 close gone
  expect_exit 0
  ;;
msaa)
  # A screen reader's view of both panes, read from another process through
  # the system's oleacc: before and after "Do It", and after the focus moved.
  example
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 idle
  msaa() {
    if ! "$wine" "$VELMOOR_MSAA_CLIENT" TvelmoorF1 "$1" >"$work/out" 2>"$work/client-err"; then
      fail "msaa client on control $1: $(cat "$work/client-err")"
    fi
    tr -d '\r' <"$work/out" >"$work/out.lf" && mv "$work/out.lf" "$work/out"
  }
  msaa $SOURCE
  expect_line "role 42"
  expect_line "name Source lines"
  expect_line "value meSourceOfLines\\r\\n"
  expect_line "children 0"
  expect_line "window same"
  grep -q '^state .*focusable' "$work/out" || fail "the source pane is not focusable: $(grep '^state' "$work/out")"
  msaa $OUTPUT
  expect_line "role 42"
  expect_line "name Report"
  drive wait TvelmoorF1 click $DOIT idle
  msaa $SOURCE
  expect_line "value $EXAMPLE_SOURCE"
  msaa $OUTPUT
  expect_line "value $EXAMPLE_OUTPUT"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
pane-keys)
  # The key table of the panes, typed through the system's input queue into
  # the source pane and read back with WM_GETTEXT and EM_GETSEL. Each case:
  # the text, the selection set with EM_SETSEL (anchor, caret), the keys, the
  # text and the selection (its start and end) after them. Texts spell \r,
  # \n and bytes of UTF-8 (\xHH); offsets count UTF-16 units, CR LF as two.
  cases=$(cat <<'TABLE'
typing in the middle|abc|1 1|shift+x shift+y|aXYbc|3 3
typing lower case|ab\r\n|4 4|c|ab\r\nc|5 5
backspace|abc|2 2|back|ac|1 1
backspace joins two lines|ab\r\ncd|4 4|back|abcd|2 2
backspace at the start|ab|0 0|back|ab|0 0
backspace a whole character|a\xe2\x82\xac|2 2|back|a|1 1
backspace a surrogate pair|a\xf0\x9f\x98\x80b|3 3|back|ab|1 1
delete|abc|1 1|delete|ac|1 1
delete joins two lines|ab\r\ncd|2 2|delete|abcd|2 2
delete a surrogate pair|a\xf0\x9f\x98\x80b|1 1|delete|ab|1 1
enter splits a line|abcd|2 2|return|ab\r\ncd|4 4
enter twice makes an empty line|ab|1 1|return return|a\r\n\r\nb|5 5
right crosses a line break|ab\r\ncd|1 1|right right|ab\r\ncd|4 4
left crosses a line break|ab\r\ncd|4 4|left|ab\r\ncd|2 2
right over a surrogate pair|a\xf0\x9f\x98\x80b|1 1|right|a\xf0\x9f\x98\x80b|3 3
left after a surrogate pair steps over it|a\xf0\x9f\x98\x80b|3 3|left|a\xf0\x9f\x98\x80b|1 1
shift+left after a surrogate pair selects it|a\xf0\x9f\x98\x80b|3 3|shift+left|a\xf0\x9f\x98\x80b|1 3
right over a letter and its combining mark|e\xcc\x81x|0 0|right|e\xcc\x81x|2 2
ctrl+right on a right-to-left line goes back|\xd7\x90\xd7\x91 \xd7\x92\xd7\x93|5 5|ctrl+right|\xd7\x90\xd7\x91 \xd7\x92\xd7\x93|3 3
ctrl+left on a right-to-left line goes on|\xd7\x90\xd7\x91 \xd7\x92\xd7\x93|0 0|ctrl+left|\xd7\x90\xd7\x91 \xd7\x92\xd7\x93|3 3
ctrl+right stops at an apostrophe|can\x27t go|0 0|ctrl+right|can\x27t go|3 3
ctrl+right stops at a full stop|3.14|0 0|ctrl+right|3.14|1 1
right at the end stays|ab|2 2|right|ab|2 2
right on a right-to-left line|\xd7\x90\xd7\x91\xd7\x92|1 1|right|\xd7\x90\xd7\x91\xd7\x92|0 0
left on a right-to-left line|\xd7\x90\xd7\x91\xd7\x92|1 1|left|\xd7\x90\xd7\x91\xd7\x92|2 2
ctrl+right goes to the next word|alpha beta|1 1|ctrl+right|alpha beta|6 6
ctrl+left goes to the word's start|alpha beta|8 8|ctrl+left|alpha beta|6 6
ctrl+backspace erases a word|alpha beta|10 10|ctrl+back|alpha |6 6
ctrl+delete erases to the line's end|alpha beta\r\nx|2 2|ctrl+delete|al\r\nx|2 2
ctrl+delete keeps the line break|ab\r\ncd|2 2|ctrl+delete|ab\r\ncd|2 2
home|ab\r\ncdef|6 6|home|ab\r\ncdef|4 4
end|ab\r\ncdef\r\ngh|6 6|end|ab\r\ncdef\r\ngh|8 8
ctrl+home|ab\r\ncdef|6 6|ctrl+home|ab\r\ncdef|0 0
ctrl+end|ab\r\ncd\r\n|1 1|ctrl+end|ab\r\ncd\r\n|8 8
down and on keeps the column|abcdef\r\nx\r\nabcdef|4 4|down down|abcdef\r\nx\r\nabcdef|15 15
down to a short line goes to its end|abcdef\r\nx\r\nabcdef|4 4|down|abcdef\r\nx\r\nabcdef|9 9
up keeps the column|abcdef\r\nx\r\nabcdef|15 15|up up|abcdef\r\nx\r\nabcdef|4 4
shift+right selects|abcd|1 1|shift+right shift+right|abcd|1 3
shift+left selects|abcd|3 3|shift+left shift+left|abcd|1 3
shift+down selects across a line|abc\r\ndef|1 1|shift+down|abc\r\ndef|1 6
shift+end selects to the line's end|abc\r\nd|1 1|shift+end|abc\r\nd|1 3
ctrl+shift+end selects to the end|ab\r\ncd|1 1|ctrl+shift+end|ab\r\ncd|1 6
ctrl+shift+left selects a word|alpha beta|10 10|ctrl+shift+left|alpha beta|6 10
right ends a selection at its end|abcd|1 3|right|abcd|3 3
typing replaces the selection|abcd|1 3|shift+x|aXd|2 2
backspace erases the selection|ab\r\ncd|1 5|back|ad|1 1
ctrl+a selects all|abc\r\ndef|1 1|ctrl+a|abc\r\ndef|0 8
ctrl+z undoes a run of typing|abc|3 3|x y ctrl+z|abc|3 3
ctrl+y redoes it|abc|3 3|x ctrl+z ctrl+y|abcx|4 4
alt+backspace undoes|abc|3 3|x alt+back|abc|3 3
ctrl+c then ctrl+v|abc|0 1|ctrl+c end ctrl+v|abca|4 4
ctrl+x cuts|abc|0 1|ctrl+x|bc|0 0
ctrl+insert copies and shift+insert pastes|abc|0 1|ctrl+insert end shift+insert|abca|4 4
shift+delete cuts|abc|0 1|shift+delete end shift+insert|bca|3 3
shift+delete with nothing selected erases back|abc|2 2|shift+delete|ac|1 1
ctrl+shift+insert pastes|abc|0 1|ctrl+c end ctrl+shift+insert|abca|4 4
ctrl+return breaks the line|abcd|2 2|ctrl+return|ab\r\ncd|4 4
three backspaces come back with one ctrl+z|abcdef|6 6|back back back ctrl+z|abcdef|6 6
three deletes come back with one ctrl+z|abcdef|1 1|delete delete delete ctrl+z|abcdef|4 4
paste carries line breaks|ab\r\ncd|0 6|ctrl+c ctrl+end shift+insert|ab\r\ncdab\r\ncd|12 12
page down on a short text goes to the last line|ab\r\ncd\r\nef|1 1|pgdn|ab\r\ncd\r\nef|9 9
page up on a short text goes to the first line|ab\r\ncd\r\nef|9 9|pgup|ab\r\ncd\r\nef|1 1
ctrl+page down pages too|ab\r\ncd\r\nef|1 1|ctrl+pgdn|ab\r\ncd\r\nef|9 9
the context menu cuts|abcd|0 2|shift+f10 t|cd|0 0
the context menu copies and pastes|abcd|0 2|shift+f10 c ctrl+end shift+f10 p|abcdab|6 6
the context menu deletes|abcd|0 2|shift+f10 d|cd|0 0
the context menu selects all|ab\r\ncd|1 1|shift+f10 a|ab\r\ncd|0 6
the context menu undoes|abc|3 3|x shift+f10 u|abc|3 3
the context menu's disabled undo does nothing|abc|1 1|shift+f10 u escape|abc|1 1
TABLE
)
  start "$VELMOOR_EXE"
  steps=(wait TvelmoorF1 key tab focus)
  while IFS='|' read -r name text sel keys _ _; do
    steps+=(settext $SOURCE "$text" setsel $SOURCE ${sel% *} ${sel#* })
    for k in $keys; do steps+=(key "$k"); done
    steps+=(text $SOURCE sel $SOURCE)
  done <<<"$cases"
  drive "${steps[@]}"
  expect_line "focus $SOURCE"
  grep -E '^(text|sel) ' "$work/out" >"$work/got"
  n=0
  while IFS='|' read -r name _ _ _ want_text want_sel; do
    n=$((n + 1))
    got_text=$(sed -n "$((2 * n - 1))p" "$work/got")
    got_sel=$(sed -n "$((2 * n))p" "$work/got")
    want_text=$(printf '%s' "$want_text" | perl -pe 's/\\x([0-9a-fA-F]{2})/chr(hex($1))/ge')
    [ "$got_text" = "text $SOURCE $want_text" ] || fail "$name: $got_text, expected $want_text"
    # EM_GETSEL answers through both pointers and in its result.
    [ "$got_sel" = "sel $SOURCE $want_sel $want_sel" ] || fail "$name: $got_sel, expected $want_sel"
  done <<<"$cases"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
pane-mouse)
  # Clicks, a double click (a word with its blanks), a triple click (the
  # line), the wheel both ways, the context menu's keys; all in the source pane.
  start "$VELMOOR_EXE"
  long=$(printf 'w%.0s' $(seq 300))
  many=$(for i in $(seq 60); do printf 'line %d %s\\r\\n' "$i" "$long"; done)
  drive wait TvelmoorF1 settext $SOURCE 'alpha beta gamma\r\nsecond line' clickat $SOURCE 1 4 1 focus sel $SOURCE \
    clickat $SOURCE 190 4 1 sel $SOURCE clickat $SOURCE 40 4 2 sel $SOURCE sleep 1000 clickat $SOURCE 40 4 3 sel $SOURCE \
    clickat $SOURCE 1 4 1 sleep 1000 clickat $SOURCE 190 17 1shift sel $SOURCE \
    sleep 1000 settext $SOURCE 'line 0101010101 of' clickat $SOURCE 40 4 2 sel $SOURCE \
    settext $SOURCE "$many" posfromchar $SOURCE 0 wheel $SOURCE -120 v firstline $SOURCE \
    wheel $SOURCE 120 v firstline $SOURCE wheel $SOURCE 240 h posfromchar $SOURCE 0 style $SOURCE style $OUTPUT \
    setsel $SOURCE 0 0 mousedown $SOURCE 1 4 mousemove $SOURCE 1 1000 wait-firstline $SOURCE 3 firstline $SOURCE \
    mousemove $SOURCE 1 100 firstline $SOURCE sleep 300 mouseup $SOURCE 1 100 firstline $SOURCE sel $SOURCE
  expect_line "focus $SOURCE"
  # A double click on digits after a word takes the digits and their blank.
  sed -n '/^sel/p' "$work/out" | head -n 6 >"$work/sels"
  printf 'sel 2 %s\n' "0 0 0 0" "16 16 16 16" "6 11 6 11" "0 16 0 16" "0 29 0 29" "5 16 5 16" >"$work/want"
  diff -u "$work/want" "$work/sels" || fail "clicks"
  # The text starts where an edit box's does: a pixel inside the frame and
  # the font's margin, 3 px with the message font at 96 dpi.
  expect_line "posfromchar $SOURCE 0 4 0"
  # A turn of the wheel is three lines; tilting it right scrolls right.
  expect_line "firstline $SOURCE 3"
  expect_line "firstline $SOURCE 0"
  # Dragging below the pane scrolls on a timer while the pointer stays
  # there, and stops when it comes back; the selection follows the pointer.
  # (A tick of the timer may come between the reading while below and the
  # move back, so the view is read again once the pointer is back.)
  scrolled=$(awk '$1 == "firstline" { n++; if (n == 3) print $3 }' "$work/out")
  back=$(awk '$1 == "firstline" { n++; if (n == 4) print $3 }' "$work/out")
  stopped=$(awk '$1 == "firstline" { n++; if (n == 5) print $3 }' "$work/out")
  [ "$scrolled" -ge 3 ] || fail "no scrolling while dragging below the pane ($scrolled)"
  [ "$stopped" = "$back" ] || fail "the view went on scrolling after the pointer came back ($back, $stopped)"
  last_sel=$(grep '^sel' "$work/out" | tail -n 1)
  [ "$(echo "$last_sel" | awk '{ print $3 }')" = 0 ] && [ "$(echo "$last_sel" | awk '{ print $4 }')" -gt 300 ] ||
    fail "the dragged selection: $last_sel"
  x=$(awk '$1 == "posfromchar" { x = $4 } END { print x }' "$work/out")
  [ "$x" -lt 0 ] || fail "the sideways wheel did not scroll (the first character at $x)"
  # Scroll bars now that the text exceeds the panes: both on the source pane, none on the output pane.
  s=$((16#$(awk '$1 == "style" && $2 == 2 { print $3 }' "$work/out")))
  o=$((16#$(awk '$1 == "style" && $2 == 6 { print $3 }' "$work/out")))
  [ $((s & (WS_HSCROLL | WS_VSCROLL))) = $((WS_HSCROLL | WS_VSCROLL)) ] || fail "the source pane lacks its scroll bars"
  [ $((o & (WS_HSCROLL | WS_VSCROLL))) = 0 ] || fail "the output pane shows a scroll bar"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
pane-messages)
  # The edit box's messages, from another process: lengths and lines in
  # UTF-16 units with CR LF as two, -1 arguments, clamping, replacing.
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 settext $SOURCE 'ab\r\ncd\xe2\x82\xac\xf0\x9f\x98\x80\r\n' length $SOURCE linecount $SOURCE \
    lineindex $SOURCE 0 lineindex $SOURCE 1 lineindex $SOURCE 2 lineindex $SOURCE 3 \
    linelength $SOURCE 0 linelength $SOURCE 5 linelength $SOURCE 11 getline $SOURCE 1 20 getline $SOURCE 3 20 \
    gettext $SOURCE 4 gettext $SOURCE 100 \
    setsel $SOURCE 0 -1 sel $SOURCE setsel $SOURCE 5 2 sel $SOURCE lineindex $SOURCE -1 linelength $SOURCE -1 \
    setsel $SOURCE 3 1000 sel $SOURCE setsel $SOURCE -1 0 sel $SOURCE \
    setsel $SOURCE 1 5 replacesel $SOURCE 'X\r\nY' text $SOURCE sel $SOURCE \
    settext $OUTPUT '' length $OUTPUT linecount $OUTPUT text $OUTPUT settext $OUTPUT 'no break' text $OUTPUT
  expect_line "length $SOURCE 11"
  expect_line "linecount $SOURCE 3"
  expect_line "lineindex $SOURCE 0 0"
  expect_line "lineindex $SOURCE 1 4"
  expect_line "lineindex $SOURCE 2 11"
  expect_line "lineindex $SOURCE 3 -1"
  expect_line "linelength $SOURCE 0 2"
  expect_line "linelength $SOURCE 5 5"
  expect_line "linelength $SOURCE 11 0"
  expect_line "getline $SOURCE 1 5 cd€😀"
  expect_line "getline $SOURCE 3 0 "
  expect_line 'gettext 2 3 ab\r'
  expect_line 'gettext 2 11 ab\r\ncd€😀\r\n'
  # The whole text; a start after the end; an offset between CR and LF (the
  # place before the break) and one past the end (the end); -1 leaves no
  # selection, the caret where it was.
  sed -n '/^sel/p' "$work/out" >"$work/sels"
  printf 'sel 2 %s\n' "0 11 0 11" "2 5 2 5" "2 11 2 11" "11 11 11 11" "5 5 5 5" >"$work/want"
  diff -u "$work/want" "$work/sels" || fail "selections"
  expect_line "lineindex $SOURCE -1 0"
  expect_line "linelength $SOURCE -1 6"
  expect_line 'text 2 aX\r\nYd€😀\r\n'
  expect_line "length $OUTPUT 0"
  expect_line "linecount $OUTPUT 1"
  expect_line "text $OUTPUT "
  expect_line "text $OUTPUT no break"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
pane-scale)
  # "Do It" on 200,000 lines with one of 70,000 characters: the run ends,
  # both panes answer at once, keystrokes at the end of the report land
  # (the click leaves the focus on "Do It"; Tab goes on to the report),
  # and a resize and a splitter step with all of it loaded go through.
  awk 'BEGIN { for (i = 0; i < 200000; i++) printf "State%07d,%d,%03d\r\n", i, i % 1000, i % 997;
               printf "Long,1,"; for (i = 0; i < 70000; i++) printf "0"; printf "\r\n" }' >StatesWithArea.txt
  start "$VELMOOR_EXE"
  drive wait TvelmoorF1 click $DOIT idle text $TOTAL linecount $SOURCE linecount $OUTPUT length $SOURCE \
    getline $SOURCE 199999 100 getline $OUTPUT 200001 100 linelength $OUTPUT -1 style $SOURCE style $OUTPUT \
    setsel $SOURCE 2147483647 2147483647 sel $SOURCE setsel $SOURCE 0 0 \
    key tab focus key ctrl+end key z key return key y getline $OUTPUT 200003 100 getline $OUTPUT 200004 100 \
    resize 700 600 drag $SPLITTER 40 controls
  expect_line "text $TOTAL 99999480900"
  expect_line "linecount $SOURCE 200002"
  expect_line "linecount $OUTPUT 200004"
  expect_line "length $SOURCE 4448009"
  expect_line "getline $SOURCE 199999 20 State0199999,999,599"
  expect_line "getline $OUTPUT 200001 20 State0199999,999,599"
  expect_line "linelength $OUTPUT -1 34"
  # Past 65,535 units EM_GETSEL answers in its pointers only; its result is -1.
  expect_line "sel $SOURCE 4448009 4448009 65535 65535"
  expect_line "focus $OUTPUT"
  expect_line "getline $OUTPUT 200003 1 z"
  expect_line "getline $OUTPUT 200004 1 y"
  expect_bounds $SPLITTER 256,85,15,515
  s=$((16#$(awk '$1 == "style" && $2 == 2 { print $3 }' "$work/out")))
  o=$((16#$(awk '$1 == "style" && $2 == 6 { print $3 }' "$work/out")))
  [ $((s & (WS_HSCROLL | WS_VSCROLL))) = $((WS_HSCROLL | WS_VSCROLL)) ] || fail "the source pane lacks its scroll bars"
  [ $((o & (WS_HSCROLL | WS_VSCROLL))) = $WS_VSCROLL ] || fail "the output pane has no vertical bar alone"
  drive wait TvelmoorF1 click $QUIT gone
  expect_exit 0
  ;;
creation-ok | creation-abort)
  start "$VELMOOR_PROBE" no-design
  answer="&OK" code=217
  [ "$scenario" = creation-abort ] && answer=Abort code=0
  drive report answer "$answer"
  expect_line "report velmoor-win32-probe|Resource TNoDesignF not found.$REPORT_TAIL"
  expect_exit $code
  ;;
create-raises)
  start "$VELMOOR_PROBE" create-raises
  drive report answer "&OK" wait TvelmoorF1 click $QUIT gone
  expect_line "report velmoor-win32-probe|The creation handler failed.$REPORT_TAIL"
  expect_exit 0
  ;;
second-error)
  start "$VELMOOR_PROBE" second-error
  drive wait TvelmoorF1 report
  expect_line "report Velmoor|Timer error.$REPORT_TAIL"
  expect_exit 0
  ;;
*)
  echo "unknown scenario $scenario" >&2
  exit 2
  ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$scenario: $failures failure(s)"
  exit 1
fi
echo "$scenario: passed"
