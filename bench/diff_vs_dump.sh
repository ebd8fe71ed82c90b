#!/bin/sh
# quillmark-diff against its floor: dumping every group of both sides with
# quillmark-dump, measured in the same run on the same machine. The diff reads
# and parses exactly what the dumps do, and must take at most twice as long.
#
#   bench/diff_vs_dump.sh [BUILD] [OLD] [NEW]
#
# Defaults: build/, and the two forms of build 65895 in ../shared/data (the
# 18-file TriggerLibs folder and the mirror checkout with its include list).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
old=${2:-$here/../shared/data/galaxy-4.4.0}
new=${3:-$here/../shared/data/mirror-4.4.0}
rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }

# The TriggerLibs folder of a data folder (the layouts the program knows).
trigger_libs() {
    for c in mods/core.sc2mod/base.sc2data/TriggerLibs base.sc2data/TriggerLibs TriggerLibs .; do
        if [ -f "$1/$c/natives.galaxy" ] || [ -f "$1/$c/NativeLib.galaxy" ]; then echo "$1/$c"; return; fi
    done
    echo "$1"
}

# Group n's files of a data folder as loose files, for a dump without --source.
group_files() {
    t=$(trigger_libs "$1")
    case $2 in
    0) echo "$t/natives.galaxy" ;;
    1) [ -f "$t/NativeLib_h.galaxy" ] && echo "$t/NativeLib_h.galaxy"; echo "$t/NativeLib.galaxy" ;;
    2) if [ -f "$t/GameData/GameDataAllNatives.galaxy" ]; then
           sed -n 's|^include "TriggerLibs/GameData/\([^"]*\)".*|\1|p' "$t/GameData/GameDataAllNatives.galaxy" \
               | tr -d '\r' | while read -r f; do [ -f "$t/GameData/$f" ] && echo "$t/GameData/$f"; done
       else
           ls "$t"/GameData/*.galaxy
       fi ;;
    esac
}

if "$build/tools/quillmark-dump" --help | grep -q -- --source; then
    dump_group() { "$build/tools/quillmark-dump" --source "$1" --group "$2" > /dev/null; }
else
    dump_group() { group_files "$1" "$2" | xargs "$build/tools/quillmark-dump" > /dev/null; }
fi

dump_both() {
    for side in "$old" "$new"; do
        for n in 0 1 2; do
            dump_group "$side" "$n"
        done
    done
}

diff_both() {
    "$build/tools/quillmark-diff" --json "$old" "$new" > /dev/null
}

# One warm-up of each, so both read from the page cache.
dump_both
diff_both

best_dump=0
best_diff=0
i=0
while [ "$i" -lt "$rounds" ]; do
    t0=$(now); dump_both; t1=$(now); diff_both; t2=$(now)
    d=$(( (t1 - t0) / 1000000 )); f=$(( (t2 - t1) / 1000000 ))
    if [ "$best_dump" -eq 0 ] || [ "$d" -lt "$best_dump" ]; then best_dump=$d; fi
    if [ "$best_diff" -eq 0 ] || [ "$f" -lt "$best_diff" ]; then best_diff=$f; fi
    i=$((i + 1))
done

echo "dump, both sides, three groups each: $best_dump ms (best of $rounds)"
echo "diff --json:                          $best_diff ms (best of $rounds)"
if [ $((best_diff)) -le $((2 * best_dump)) ]; then
    echo "diff within 2x of dumping: yes"
else
    echo "diff within 2x of dumping: NO"
    exit 1
fi
