#!/usr/bin/env bash
# Installs what is missing, builds Quillmark and runs every test headless:
# the normal build, the same tests under AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

# desktop-file-utils and shared-mime-info check the install tree; MinGW-w64
# compiles the reader for Windows.
tools/deps.sh clang libclang-rt-14-dev desktop-file-utils shared-mime-info g++-mingw-w64-x86-64-posix procps

# Every step stops the script on failure, so reaching a count means it passed.
passed=0
count_tests() { ctest --test-dir "$1" -N | grep -c "Test *#"; }

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
passed=$((passed + $(count_tests build)))

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLMARK_SANITIZE=ON -DQUILLMARK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Leaks are reported; the suppression files name only StormLib's own faults.
ASAN_OPTIONS="detect_leaks=1:suppressions=$root/tests/sanitizers/asan.supp" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
passed=$((passed + $(count_tests build-asan)))

echo "== the reader's sources compiled for Windows"
tools/check_windows_reader.sh
passed=$((passed + 1))

if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets, a few seconds each"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLMARK_FUZZ=ON -DQUILLMARK_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
  cmake --build build-fuzz -j"$jobs" --target quillmark_fuzz_targets
  QUILLMARK_FUZZ_SEED=1 tests/fuzz/run.sh build-fuzz 10
  passed=$((passed + $(ls tests/fuzz/fuzz_*.cpp | wc -l)))
fi

echo
echo "quillmark: $passed passed, 0 failed"
