#!/bin/sh
# Runs a command on a fresh X server of its own: Xvfb picks a free display
# and reports it once it accepts clients (-displayfd), so tests that run one
# after the other never race for a display number or start too early. The
# server must not reset when its last client leaves (-noreset): a probe such
# as xwininfo disconnecting before the program connects would otherwise make
# the program's connection fail during the reset.
#   with-xvfb.sh COMMAND [ARG...]
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/install-deps --all)"; exit 1; }
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -noreset -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo_dir/display" >"$fifo_dir/xvfb.log" 2>&1 &
server=$!
cleanup() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$fifo_dir"; }
trap cleanup EXIT
read -r number <"$fifo_dir/display" || { echo "Xvfb did not start:"; cat "$fifo_dir/xvfb.log"; exit 1; }
DISPLAY=":$number" "$@"
