#!/bin/sh
# quillmark-dump against `wc -l` on one 10 MB declaration text (20 copies of
# natives.galaxy and NativeLib.galaxy of patch 4.4.0), in one run: the best
# of several wall-clock times of each, taken in turns, and the dump's peak
# memory against the input's size.
#   bench/dump_vs_wc.sh [BUILD_DIR] [DATA_DIR]
set -eu
build=${1:-build}
data=${2:-$(dirname "$0")/../../shared/data}
libs=$data/galaxy-4.4.0/TriggerLibs
dump=$(cd "$build" && pwd)/tools/quillmark-dump
rounds=${ROUNDS:-7}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$work/big.galaxy
i=0
while [ $i -lt 20 ]; do
    cat "$libs/natives.galaxy" "$libs/NativeLib.galaxy" >>"$input"
    i=$((i + 1))
done
size=$(wc -c <"$input")
cd "$work"

now() { date +%s%N; }

# One run of a command, in nanoseconds.
took() {
    # Replacing a log written a moment ago waits for the disk, a cost no
    # user meets: each run starts without one.
    rm -f ./*.log
    start=$(now)
    "$@" >/dev/null
    echo $(( $(now) - start ))
}

wc -l "$input" >/dev/null   # the file in the page cache for both
# The two alternate, so that both meet the machine in the same state, and
# the best time of each counts.
wc_ns=
dump_ns=
n=0
while [ $n -lt "$rounds" ]; do
    t=$(took wc -l "$input")
    if [ -z "$wc_ns" ] || [ "$t" -lt "$wc_ns" ]; then wc_ns=$t; fi
    t=$(took "$dump" "$input")
    if [ -z "$dump_ns" ] || [ "$t" -lt "$dump_ns" ]; then dump_ns=$t; fi
    n=$((n + 1))
done
entries=$(wc -l <./big.log)
rm -f ./*.log
rss_kb=$(/usr/bin/time -v "$dump" "$input" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p')

awk -v size="$size" -v wc="$wc_ns" -v dump="$dump_ns" -v rss="$rss_kb" -v entries="$entries" 'BEGIN {
    printf "input            %.2f MB\n", size / 1e6
    printf "wc -l            %.2f ms\n", wc / 1e6
    printf "quillmark-dump   %.2f ms\n", dump / 1e6
    printf "time ratio       %.1f x wc -l   (goal <= 8)\n", dump / wc
    printf "log entries      %d, written in one piece\n", entries
    printf "peak memory      %.1f MB\n", rss * 1024 / 1e6
    printf "memory ratio     %.2f x input   (goal <= 3)\n", rss * 1024 / size
}'
