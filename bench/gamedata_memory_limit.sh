#!/bin/sh
# Game Data of the mirror's data folder (104 files, 4,732 constants) dumped
# by quillmark-dump under an address-space limit of 1 GiB, and without one:
# its exit status, records and peak memory. A read that reserves far more
# than a file holds ends in bad_alloc under such a limit.
#   bench/gamedata_memory_limit.sh [BUILD_DIR] [DATA_DIR]
set -eu
build=${1:-build}
data=${2:-$(dirname "$0")/../../shared/data}
dump=$(cd "$build" && pwd)/tools/quillmark-dump
mirror=$(cd "$data/mirror-4.4.0" && pwd)
limit=$((1 << 30))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {
    # "$@": what the dump runs under; prints status, records and peak memory.
    status=0
    /usr/bin/time -v -o time.txt "$@" "$dump" --source "$mirror" --group 2 >out.jsonl 2>err.txt || status=$?
    rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
    printf "exit %d, %d records, peak memory %.1f MB" "$status" "$(wc -l <out.jsonl)" "$(echo "$rss_kb" | awk '{ print $1 * 1024 / 1e6 }')"
    if [ -s err.txt ]; then printf ", stderr: %s" "$(head -c 200 err.txt)"; fi
    echo
}

printf "no limit:           "; run env
printf "prlimit --as=1GiB:  "; run prlimit --as=$limit
