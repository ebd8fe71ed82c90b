#!/usr/bin/env bash
# Damaged archives through quillmark-dump: archives written by the MPQ writer
# (build/bench/damaged_archives) are damaged COUNT times (a bit, a byte, a few
# bytes, a run of bytes, or a cut, in the header, the hash table, the block
# table, the files, or anywhere), and each variant's three groups are dumped
# and compared with the intact archive's. Each result is one of:
#   identical   exit 0, no warning, the same records
#   named       exit 1 with a 'Reading "..." failed' line
#   missing     exit 0, files named missing from the archive, the records of
#               the others as in the intact archive
#   silent      exit 0, records that differ from the intact archive, and no
#               word of it (a warning beside records that differ counts here)
#   other       any other exit status, or no end within 120 s
# COUNT variants go to archives with (attributes) (MD5 and CRC32) whose
# files are all compressed with sector checksums, STORED more to archives with
# (attributes) whose files are all stored: no silent result may come of
# either. UNCHECKED more go to each kind without
# (attributes) (sector checksums only; no sums at all), whose silent results
# are damage that no check of the archive can see. Variants with silent or
# other results are kept in KEEP.
#
#   bench/damaged_archives.sh [BUILD]
#   COUNT=2000 STORED=250 UNCHECKED=250 KEEP=/tmp/damaged bench/damaged_archives.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
count=${COUNT:-2000}
stored=${STORED:-250}
unchecked=${UNCHECKED:-250}
keep=${KEEP:-}
dump=$build/tools/quillmark-dump
generator=$build/bench/damaged_archives
for program in "$dump" "$generator"; do
  [ -x "$program" ] || { echo "$program is missing: build the targets quillmark-dump and damaged_archives" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -z "$keep" ] || mkdir -p "$keep"

"$generator" intact "$work" > "$work/kinds"
# The records without their index, which shifts when a file before them is missing.
records() { sed 's/"index":[0-9]*,//' "$1" | sort; }
while read -r kind; do
  for group in 0 1 2; do
    if ! "$dump" --source "$work/$kind.SC2Archive" --group "$group" --log "$work" \
          > "$work/$kind-$group.jsonl" 2> "$work/err" || [ -s "$work/err" ]; then
      echo "the intact $kind archive does not dump group $group cleanly:" >&2
      cat "$work/err" >&2
      exit 1
    fi
    records "$work/$kind-$group.jsonl" > "$work/$kind-$group.records"
  done
done < "$work/kinds"

declare -A tally
classify() { # kind variant group
  local kind=$1 variant=$2 group=$3 status=0
  timeout 120 "$dump" --source "$variant" --group "$group" --log "$work" > "$work/out" 2> "$work/err" || status=$?
  if [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && cmp -s "$work/out" "$work/$kind-$group.jsonl"; then
    echo identical
  elif [ "$status" -eq 1 ] && grep -q '^quillmark-dump: Reading ".*" failed: ' "$work/err"; then
    echo named
  elif [ "$status" -eq 0 ] && grep -q 'is not in the archive' "$work/err" \
        && ! grep -v 'is not in the archive' "$work/err" | grep -q . \
        && [ -z "$(records "$work/out" | comm -23 - "$work/$kind-$group.records")" ]; then
    echo missing
  elif [ "$status" -eq 0 ]; then
    echo silent
  else
    echo other
  fi
}

run() { # kind first last
  local kind=$1 n result region
  for ((n = $2; n <= $3; n++)); do
    region=$("$generator" damage "$work/$kind.SC2Archive" "$n" "$work/variant.SC2Archive")
    for group in 0 1 2; do
      result=$(classify "$kind" "$work/variant.SC2Archive" "$group")
      tally[$kind,$result]=$(( ${tally[$kind,$result]:-0} + 1 ))
      tally[$kind,$result,${region%%:*}]=$(( ${tally[$kind,$result,${region%%:*}]:-0} + 1 ))
      if [ "$result" = silent ] || [ "$result" = other ]; then
        echo "$kind #$n group $group: $result ($region)"
        [ -z "$keep" ] || cp "$work/variant.SC2Archive" "$keep/$kind-$n.SC2Archive"
      fi
    done
  done
}

run sums 1 "$count"
run sums-stored $(( count + 1 )) $(( count + stored ))
run sectors-only 1 "$unchecked"
run no-sums 1 "$unchecked"

results=(identical named missing silent other)
regions=(header "hash table" "block table" files anywhere)
report() { # kind variants
  local kind=$1 line result region
  echo "$kind: $2 variants, $(( $2 * 3 )) dumps"
  for result in "${results[@]}"; do
    line=$(printf '  %-10s %5d' "$result" "${tally[$kind,$result]:-0}")
    for region in "${regions[@]}"; do
      line+=$(printf '   %s %d' "$region" "${tally[$kind,$result,$region]:-0}")
    done
    echo "$line"
  done
}
echo
report sums "$count"
report sums-stored "$stored"
report sectors-only "$unchecked"
report no-sums "$unchecked"
checked_bad=$(( ${tally[sums,silent]:-0} + ${tally[sums,other]:-0} + ${tally[sums-stored,silent]:-0} + ${tally[sums-stored,other]:-0} ))
echo
if [ "$checked_bad" -eq 0 ]; then
  echo "archives with (attributes): no result differs from the intact archive without a named failure"
else
  echo "archives with (attributes): $checked_bad results differ from the intact archive without a named failure"
  exit 1
fi
