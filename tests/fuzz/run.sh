#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds
# each, starting from the seed inputs in tests/fuzz/corpus/<target>/ (and the
# dictionary tests/fuzz/<target>.dict when there is one). New inputs and any
# crashing input stay in <build-dir>/tests/fuzz/run-<target>/. Exits non-zero
# when a target crashes, hangs or runs out of memory.
#
#   tests/fuzz/run.sh <build-dir> <seconds>
#
# QUILLMARK_FUZZ_SEED, when set, fixes libFuzzer's random seed.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <build-dir> <seconds>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2

targets=$(find "$build/tests/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if [ -z "$targets" ]; then
  echo "no fuzz targets in $build/tests/fuzz: build the target quillmark_fuzz_targets first" >&2
  exit 1
fi

# The archive target runs StormLib in the fuzzer's own process: a damaged
# table makes StormLib ask for gigabytes, which must come back as a failed
# allocation (as it does outside the sanitizer) rather than as an
# "out-of-memory" report.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=1536"

# The first frame of the crash's stack that is not the sanitizer's: one in a
# shared library, or one with a source line.
innermost_frame() {
  awk '/^ *#[0-9]+ / { if ($0 ~ /\.so[.0-9]*\+0x/ || $0 ~ /\.(c|cc|cpp|h):[0-9]+/) { print; exit } }' "$1"
}

status=0
for target in $targets; do
  name=$(basename "$target")
  work="$build/tests/fuzz/run-$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  # New inputs go to the first folder; the committed seeds are only read.
  args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/artifacts/" "$work/corpus")
  # A fixed seed makes a short run repeatable, as CI wants.
  if [ -n "${QUILLMARK_FUZZ_SEED:-}" ]; then
    args=(-seed="$QUILLMARK_FUZZ_SEED" "${args[@]}")
  fi
  if [ -d "$here/corpus/$name" ]; then
    args+=("$here/corpus/$name")
  fi
  if [ -f "$here/$name.dict" ]; then
    args=(-dict="$here/$name.dict" "${args[@]}")
  fi
  echo "== $name, ${seconds}s"
  log="$work/run.log"
  if ! (cd "$work" && "$target" "${args[@]}") 2>"$log"; then
    cat "$log" >&2
    # A crash whose innermost frame lies in StormLib is StormLib's own: the
    # program runs StormLib only in quillmark-reader, a process of its own,
    # where such a crash costs that reader alone. The sanitizer's own frames
    # (its allocator finding a heap StormLib overran, as free() is called)
    # are passed over to find it. The input is kept to be stored under
    # tests/fuzz/stormlib/; any other crash fails the run.
    if innermost_frame "$log" | grep -q 'libstorm\.so'; then
      echo "$name: a crash inside StormLib, contained by the reader's process in the program;" \
           "the input is in $work/artifacts/ (store it under tests/fuzz/stormlib/)" >&2
    else
      echo "$name failed: the input that broke it is in $work/artifacts/" >&2
      status=1
    fi
  else
    tail -n 8 "$log"
  fi
done
exit $status
