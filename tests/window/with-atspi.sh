#!/bin/sh
# Runs a command on a session bus of its own with the accessibility bus
# started, as a desktop with a screen reader has it; Qt programs started so
# (QT_LINUX_ACCESSIBILITY_ALWAYS_ON) treat a screen reader as listening.
#   with-atspi.sh COMMAND [ARG...]
set -eu
command -v dbus-run-session >/dev/null 2>&1 || { echo "dbus-run-session is not installed (scripts/install-deps --all)"; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "at-spi2-core is not installed (scripts/install-deps --all)"; exit 1; }
exec dbus-run-session -- sh -c '
  # Asking for its address starts the accessibility bus.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
    { echo "the accessibility bus did not start"; exit 1; }
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$@"' sh "$@"
