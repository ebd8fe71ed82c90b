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

dump_both() {
    for side in "$old" "$new"; do
        for n in 0 1 2; do
            "$build/tools/quillmark-dump" --source "$side" --group "$n" > /dev/null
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
