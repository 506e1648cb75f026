#!/usr/bin/env bash
# Builds the Debian package from a finished Linux build into a scratch folder
# and checks it as a user's system would see it: its name and control fields,
# the exact files it installs with their modes, that the unpacked programs run
# and tally the shipped example, that its dependencies cover every library the
# programs link, that the manual pages render and agree with --help, and what
# lintian, appstreamcli and desktop-file-validate say about it.
# Usage: check-deb.sh CPACK BUILD_DIR SOURCE_DIR VERSION
# No pipefail: several checks read only the start of a pipe (grep -q, head).
set -eu
cpack=$1 build=$2 source=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
arch=$(dpkg --print-architecture)
deb="$scratch/out/velmoor_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmoor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends"
# The package names in Depends, one a line.
depends_names=$(sed 's/([^)]*)//g; s/|/,/g' <<<"$depends" | tr ',' '\n' | awk '{ print $1 }')

# Exactly the expected files, owned by root, with the expected modes; no
# directory is writable by others than root.
dpkg-deb -c "$deb" >"$scratch/list"
awk '$1 !~ /^d/ { printf "%s %s\n", $6, $1 }' "$scratch/list" | sort >"$scratch/files"
while read -r path mode; do
  case $mode in
    0755) echo "$path -rwxr-xr-x" ;;
    0644) echo "$path -rw-r--r--" ;;
  esac
done <"$here/deb-contents.txt" | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail "the package's files differ from deb-contents.txt"
awk '$2 != "root/root" { print }' "$scratch/list" | grep . && fail "entries not owned by root/root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' "$scratch/list" | grep . && fail "directories with unusual modes"

# The unpacked programs run.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
got=$("$root/usr/bin/velmoor-tally" --version) || fail "velmoor-tally --version exits $?"
[ "$got" = "velmoor-tally $version" ] || fail "velmoor-tally --version says '$got'"
examples="$root/usr/share/doc/velmoor/examples"
set +e
total=$(cd "$examples" && "$root/usr/bin/velmoor-tally" | tail -n 1)
status=$?
set -e
[ "$status" -eq 0 ] || fail "tallying the packaged example exits $status"
[ "$total" = "The total of the numbers in the lines is.... 3796676" ] || fail "the packaged example gives '$total'"

# Every library a program links directly comes from a package in Depends.
for program in velmoor velmoor-tally; do
  for soname in $(objdump -p "$root/usr/bin/$program" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64/ && !found { print $NF; found = 1 }')
    if [ -z "$path" ]; then fail "$program links $soname, which is not installed"; continue; fi
    # dpkg knows a library by the path its package installed, which on a
    # merged /usr may be either the link or its target.
    owner=""
    for candidate in "$path" "$(readlink -f "$path")"; do
      [ -n "$owner" ] || owner=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p')
    done
    [ -n "$owner" ] || { fail "no package owns $path"; continue; }
    grep -qxF "$owner" <<<"$depends_names" || fail "$program links $soname from $owner, which Depends lacks"
  done
done

# Manual pages: compressed at the highest level, render without warnings, and
# agree with what the programs say of themselves.
render() { MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$1" 2>"$scratch/man.err" | col -b; }
for page in velmoor velmoor-tally; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  gzip -t "$gz" || fail "$page.1.gz is not gzip"
  [ "$(gzip -dc "$gz" | gzip -9 -n -c | cmp - "$gz" && echo same)" = same ] || fail "$page.1.gz is not compressed with gzip -9n"
  render "$gz" >"$scratch/$page.txt"
  [ -s "$scratch/man.err" ] && { cat "$scratch/man.err"; fail "$page(1) renders with warnings"; }
  grep -q "velmoor $version" "$scratch/$page.txt" || fail "$page(1) does not name version $version"
done
help=$("$root/usr/bin/velmoor-tally" --help)
for option in $(grep -oE '^  --[a-z-]+' <<<"$help"); do
  grep -qE "^ +$option\b|^ +.*, $option\b|^ +$option," "$scratch/velmoor-tally.txt" ||
    fail "velmoor-tally(1) has no entry for $option, which --help lists"
done
grep -q "^$(head -n 1 <<<"$help" | sed 's/^Usage: //; s/[][]/\\&/g')\$" <(sed 's/^ *//' "$scratch/velmoor-tally.txt") ||
  fail "velmoor-tally(1) synopsis differs from the --help usage line"
for code in $(grep -oE '[0-9]+ when' <<<"$help" | cut -d' ' -f1); do
  sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$scratch/velmoor-tally.txt" | grep -qE "^ +$code +" ||
    fail "velmoor-tally(1) EXIT STATUS lacks $code, which --help names"
done
grep -q "takes no options" "$scratch/velmoor.txt" || fail "velmoor(1) does not say that it takes no options"

# Changelog: its newest entry is this version.
top=$(gzip -dc "$root/usr/share/doc/velmoor/changelog.gz" | head -n 1)
[[ "$top" == "velmoor ($version) "* ]] || fail "changelog starts with '$top'"

# Metadata validators and lintian.
appstreamcli validate-tree --no-net "$root" >"$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log"; fail "appstreamcli validate-tree --no-net"; }
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the metainfo has no release $version"
# The screenshot's size in the metainfo is that of docs/screenshot.png (a PNG
# keeps width and height as 32-bit big-endian numbers from byte 16).
png_size=$(od -An -tu1 -j16 -N8 "$source/docs/screenshot.png" |
  awk '{ printf "width=\"%d\" height=\"%d\"", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }')
grep -qF "$png_size" "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the metainfo's screenshot size is not that of docs/screenshot.png ($png_size)"
desktop-file-validate "$root/usr/share/applications/velmoor.desktop" || fail "desktop-file-validate"
lintian --pedantic --display-info "$deb" >"$scratch/lintian.log" 2>/dev/null || true
echo "lintian (pedantic, with info tags):"
sed -n '/^[EWIPX]: /p' "$scratch/lintian.log" | sed 's/^/  /'
grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "velmoor_${version}_${arch}.deb: all checks passed"
