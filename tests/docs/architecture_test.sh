#!/usr/bin/env bash
# docs/architecture.md is the map of the code for the engineer who joins: it
# must go on naming every source of the pane core (pane/src, its headers) and
# every folder of tests/. A source or folder added without a word there fails
# this test.
#
#   architecture_test.sh SOURCE_DIR
set -euo pipefail
src=$1
doc="$src/docs/architecture.md"
failures=0
cd "$src"
for f in pane/src/* pane/include/velmoor/pane/*; do
  [ -f "$f" ] || continue
  stem=$(basename "$f")
  stem=${stem%%.*}
  # A family of files may be named once with a star (line_decoder*).
  grep -qE "(^|[^A-Za-z0-9_])${stem}([^A-Za-z0-9_]|$)" "$doc" || {
    echo "FAIL: docs/architecture.md does not name $f ($stem)"
    failures=$((failures + 1))
  }
done
for d in tests/*/; do
  name=$(basename "$d")
  grep -qE "\`(tests/)?${name}/?\`" "$doc" || {
    echo "FAIL: docs/architecture.md does not name the test folder tests/$name"
    failures=$((failures + 1))
  }
done
[ "$failures" -eq 0 ] || exit 1
echo "architecture: every pane source and test folder is named"
