#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given number of seconds
# each, starting from the seed inputs in tests/fuzz/corpus/<target>/ (and the
# dictionary tests/fuzz/<target>.dict when there is one). New inputs and any
# crashing input stay in <build-dir>/tests/fuzz/run-<target>/. A crash does not
# end the run; each one is replayed alone at the end. Exits non-zero when a
# target crashes outside StormLib, hangs or runs out of memory.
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
  # Each run judges what it found itself.
  rm -f "$work"/artifacts/*
  # New inputs go to the first folder; the committed seeds are only read.
  # One worker process at a time, started again after a crash, so that a
  # crash inside StormLib does not end the run.
  args=(-fork=1 -ignore_crashes=1 -ignore_timeouts=0 -ignore_ooms=0
        -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=2048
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
  # In this mode the exit status is the last worker's, so the log and the
  # inputs kept say how the run went.
  (cd "$work" && "$target" "${args[@]}") >"$log" 2>&1 || true
  if ! grep -q '^INFO: fuzzed for' "$log"; then
    grep -v 'NEW_FUNC' "$log" | tail -n 40 >&2
    echo "$name failed: the fuzzer stopped before its time was up; see $log" >&2
    status=1
    continue
  fi
  grep -E '^#[0-9]+: cov' "$log" | tail -n 1 || true
  for stuck in "$work"/artifacts/timeout-* "$work"/artifacts/oom-*; do
    [ -e "$stuck" ] || continue
    echo "$name failed: $stuck hung or ran out of memory" >&2
    status=1
  done
  # Every crash is replayed alone. One whose innermost frame lies in StormLib
  # is StormLib's own: the program runs StormLib only in quillmark-reader, a
  # process of its own, where such a crash costs that reader alone; the input
  # is kept to be stored under tests/fuzz/stormlib/. Any other crash, or one
  # that does not come again alone, fails the run.
  for crash in "$work"/artifacts/crash-* "$work"/artifacts/leak-*; do
    [ -e "$crash" ] || continue
    if (cd "$work" && "$target" "$crash") >"$crash.log" 2>&1; then
      echo "$name: $crash crashed during the run but not alone (see $log)" >&2
      status=1
    elif innermost_frame "$crash.log" | grep -q 'libstorm\.so'; then
      echo "$name: a crash inside StormLib, contained by the reader's process in the program: $crash" \
           "(store it under tests/fuzz/stormlib/)" >&2
    else
      cat "$crash.log" >&2
      echo "$name failed: the input that broke it is $crash" >&2
      status=1
    fi
  done
done
exit $status
