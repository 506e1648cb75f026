#!/usr/bin/env bash
# The resources of the Windows program file, read on the build machine: the
# icon "MAINICON" (six images of 32 bits, 256 stored as PNG, the same icon as
# packaging/windows/velmoor.ico), the manifest exactly as in
# packaging/windows/velmoor.manifest, the layout description TVELMOORF1
# exactly as in window/forms/TvelmoorF1.ui, no version resource, and only
# DLLs that every Windows system has.
#
#   resources_test.sh velmoor.exe SOURCE_DIR
set -euo pipefail
exe="$1"
src="$2"
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wrestool -l "$exe" | sed 's/ *offset=0x[0-9a-f]*//; s/ *size=[0-9]*//' >"$tmp/list"
cat >"$tmp/want" <<'LIST'
--type=3 --name=1 --language=1033 [type=icon]
--type=3 --name=2 --language=1033 [type=icon]
--type=3 --name=3 --language=1033 [type=icon]
--type=3 --name=4 --language=1033 [type=icon]
--type=3 --name=5 --language=1033 [type=icon]
--type=3 --name=6 --language=1033 [type=icon]
--type=10 --name='TVELMOORF1' --language=1033 [type=rcdata]
--type=14 --name='MAINICON' --language=1033 [type=group_icon]
--type=24 --name=1 --language=1033 []
LIST
diff -u "$tmp/want" "$tmp/list" || fail "the resources are not those listed (no version resource among them)"

wrestool -x -t 14 -n MAINICON "$exe" >"$tmp/icon.ico"
icotool -l "$tmp/icon.ico" >"$tmp/icons"
cat >"$tmp/want" <<'ICONS'
--icon --index=1 --width=256 --height=256 --bit-depth=32 --palette-size=0
--icon --index=2 --width=128 --height=128 --bit-depth=32 --palette-size=0
--icon --index=3 --width=64 --height=64 --bit-depth=32 --palette-size=0
--icon --index=4 --width=48 --height=48 --bit-depth=32 --palette-size=0
--icon --index=5 --width=32 --height=32 --bit-depth=32 --palette-size=0
--icon --index=6 --width=16 --height=16 --bit-depth=32 --palette-size=0
ICONS
diff -u "$tmp/want" "$tmp/icons" || fail "MAINICON does not hold the six images"
# The same pictures as packaging/windows/velmoor.ico, image by image.
mkdir "$tmp/mine" "$tmp/theirs"
icotool -x -o "$tmp/mine" "$tmp/icon.ico"
icotool -x -o "$tmp/theirs" "$src/packaging/windows/velmoor.ico"
for f in "$tmp/theirs"/*; do
  cmp -s "$f" "$tmp/mine/$(basename "$f" | sed 's/^velmoor_/icon_/')" || fail "MAINICON's $(basename "$f") differs from packaging/windows/velmoor.ico"
done
# The image of 256 pixels is stored as PNG, the others as bitmaps.
for n in 1 2 3 4 5 6; do
  wrestool -x --raw -t 3 -n $n "$exe" >"$tmp/image"
  signature=$(head -c 8 "$tmp/image" | od -An -tx1 | tr -d ' \n')
  if [ $n = 1 ]; then
    [ "$signature" = 89504e470d0a1a0a ] || fail "the 256-pixel image is not PNG"
  else
    [ "$signature" != 89504e470d0a1a0a ] || fail "image $n is PNG"
  fi
done

wrestool -x --raw -t 24 -n 1 "$exe" >"$tmp/manifest"
cmp "$tmp/manifest" "$src/packaging/windows/velmoor.manifest" || fail "the manifest differs"
wrestool -x --raw -t 10 -n TVELMOORF1 "$exe" >"$tmp/form"
cmp "$tmp/form" "$src/window/forms/TvelmoorF1.ui" || fail "the layout description differs"

"$objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort >"$tmp/dlls"
while read -r dll; do
  case "$dll" in
  # DLLs that every Windows installation since Vista ships in its system
  # folder; the program may import any of these and nothing else.
  KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL | OLE32.DLL) ;;
  OLEAUT32.DLL | OLEACC.DLL | IMM32.DLL | USP10.DLL | UXTHEME.DLL | COMDLG32.DLL | SHLWAPI.DLL | VERSION.DLL) ;;
  UIAUTOMATIONCORE.DLL | DWMAPI.DLL | WS2_32.DLL | BCRYPT.DLL | NTDLL.DLL | MSIMG32.DLL | WINMM.DLL) ;;
  *) fail "needs $dll, which is not a system DLL" ;;
  esac
done <"$tmp/dlls"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "resources: passed ($(tr '\n' ' ' <"$tmp/dlls"))"
