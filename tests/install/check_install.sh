#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs
# from it: the programs in bin/, a valid menu entry, the icons, a MIME
# package that makes *.galaxy a kind of plain text, and where the installed
# program keeps its files: in the user's folders, even though bin/ is
# writable (as ~/.local/bin is), unless settings.ini already stands beside it.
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
# The installed program, started headless on a small data folder from a
# folder of its own; it is stopped once it has written what a start writes.
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
mkdir -p "$work/data/TriggerLibs" "$work/start" "$work/home"
printf 'native void DoorOpen (int door);\r\n' > "$work/data/TriggerLibs/natives.galaxy"

# Runs the installed program until the files named exist (at most 30 s); false when they never do.
run_until() {
  (cd "$work/start" && exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/home" QT_QPA_PLATFORM=offscreen \
     "$prefix/bin/quillmark" "$work/data") >"$work/run.log" 2>&1 &
  local pid=$! waited=0 missing
  while :; do
    missing=0
    for file in "$@"; do [ -e "$file" ] || missing=1; done
    [ $missing -eq 0 ] && break
    [ $waited -ge 150 ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.2; waited=$((waited + 1))
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  [ $missing -eq 0 ]
}

run_until "$work/home/.config/quillmark/settings.ini" "$work/home/.local/share/quillmark/Natives.log" \
  || { cat "$work/run.log" >&2; fail "the installed program wrote no settings or logs into the user's folders"; }
grep -q '^run=1' "$work/home/.config/quillmark/settings.ini" || fail "the user's settings.ini holds no first run"
[ ! -e "$prefix/bin/settings.ini" ] || fail "the installed program wrote settings.ini beside itself"
[ -z "$(ls -A "$work/start")" ] || fail "the installed program wrote into the folder it was started from"

# A copy that already keeps settings.ini beside itself stays portable: its
# logs go to the folder it is started from.
rm -rf "$work/home"; mkdir -p "$work/home"
printf '[General]\r\nrun=1\r\n' > "$prefix/bin/settings.ini"
run_until "$work/start/Natives.log" || { cat "$work/run.log" >&2; fail "a copy with settings.ini beside it wrote no log where it started"; }
[ ! -e "$work/home/.config/quillmark" ] || fail "a copy with settings.ini beside it used the user's folders"
rm -f "$prefix/bin/settings.ini"

echo "install tree complete under a temporary prefix; installed and portable copies keep their files apart"
