#!/bin/sh
# quillmark-dump on an archive of the game's size (the 20 real 4.4.0 files
# among 10,000 others, about 60 MB) against quillmark-dump on the same 18
# Game Data files as loose files, in one run. Reading through the archive
# reader may cost at most twice the loose read.
#
#   bench/dump_archive_vs_loose.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
rounds=${ROUNDS:-7}
trigger_libs=$here/../shared/data/galaxy-4.4.0/TriggerLibs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

archive=$work/patch.SC2Archive
"$build/bench/bench_loading" --write-real-size-archive="$archive"

# The 18 Game Data files in catalogue order, as the dump reads them.
set -- Abil AchievementTerm Actor AttachMethod DSP FoW Game Item Loot \
       RequirementNode Reverb ScoreResult ScoreValue Sound TerrainObject Unit \
       Validator Water
loose=""
for name in "$@"; do loose="$loose $trigger_libs/GameData/$name.galaxy"; done

dump=$build/tools/quillmark-dump
now() { date +%s%N; }
from_archive() { "$dump" --source "$archive" --group 2 > archive.json; }
from_loose() { "$dump" $loose > loose.json; }

from_archive; from_loose
cmp -s archive.json loose.json || { echo "the two dumps differ"; exit 1; }

best_archive=0
best_loose=0
i=0
while [ "$i" -lt "$rounds" ]; do
    t0=$(now); from_archive; t1=$(now); from_loose; t2=$(now)
    a=$(( (t1 - t0) / 1000000 )); l=$(( (t2 - t1) / 1000000 ))
    if [ "$best_archive" -eq 0 ] || [ "$a" -lt "$best_archive" ]; then best_archive=$a; fi
    if [ "$best_loose" -eq 0 ] || [ "$l" -lt "$best_loose" ]; then best_loose=$l; fi
    i=$((i + 1))
done

echo "dump --source archive --group 2: $best_archive ms (best of $rounds)"
echo "dump of the 18 loose files:      $best_loose ms (best of $rounds)"
if [ "$best_archive" -le $((2 * best_loose)) ]; then
    echo "within 2x"
else
    echo "over 2x"
    exit 1
fi
