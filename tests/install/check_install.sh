#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs
# from it: the programs in bin/, a valid menu entry, the icons, and a MIME
# package that makes *.galaxy a kind of plain text.
# Usage: check_install.sh <build-dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The program finds its reader beside itself.
for program in quillmark quillmark-reader quillmark-dump quillmark-diff; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done

entry=$prefix/share/applications/quillmark.desktop
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'Exec=quillmark' "$entry" || fail "the entry does not start quillmark"
grep -qx 'Icon=quillmark' "$entry" || fail "the entry names no quillmark icon"
grep -q '^Categories=.*Development;' "$entry" || fail "the entry is not in Development"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi

svg=$prefix/share/icons/hicolor/scalable/apps/quillmark.svg
png=$prefix/share/icons/hicolor/64x64/apps/quillmark.png
grep -q '<svg' "$svg" || fail "no SVG icon"
# A PNG's width and height stand at bytes 16 to 23 of its header.
size=$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')
[ "$size" = 0000004000000040 ] || fail "the PNG icon is not 64x64 ($size)"

mime=$prefix/share/mime/packages/quillmark.xml
[ -f "$mime" ] || fail "no MIME package"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime"
  grep -q '^text/x-galaxy:\*\.galaxy$' "$prefix/share/mime/globs" || fail "*.galaxy is not text/x-galaxy"
  grep -q '^text/x-galaxy text/plain$' "$prefix/share/mime/subclasses" || fail "text/x-galaxy is no kind of text/plain"
fi
echo "install tree complete under a temporary prefix"
