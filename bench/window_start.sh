#!/bin/sh
# The window's start on the mirror's data folder, from the moment the
# process is started to the first painted list with rows in it (all three
# groups read and parsed on a first run): the best and the median of several
# runs, each with fresh settings. WINDOW_SOURCE names another source to
# start on (the bare repository history-4.x.git, say).
#   bench/window_start.sh [BUILD_DIR] [DATA_DIR]
set -eu
build=${1:-build}
data=${2:-$(dirname "$0")/../../shared/data}
program=$(cd "$build" && pwd)/bench/window_start
mirror=$(cd "${WINDOW_SOURCE:-$data/mirror-4.4.0}" && pwd)
rounds=${ROUNDS:-9}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

"$program" "$mirror" >/dev/null   # libraries and files in the page cache
times=
n=0
while [ $n -lt "$rounds" ]; do
    start=$(date +%s%N)
    painted=$("$program" "$mirror" 2>/dev/null)
    times="$times $(( (painted - start) / 1000 ))"
    n=$((n + 1))
done
echo $times | tr ' ' '\n' | sort -n | awk '{ t[NR] = $1 } END {
    printf "start to first painted list: best %.1f ms, median %.1f ms (%d runs)\n", t[1] / 1000, t[int((NR + 1) / 2)] / 1000, NR
}'
