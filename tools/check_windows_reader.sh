#!/usr/bin/env bash
# Compiles quillmark-reader's sources for Windows (MinGW-w64, wide paths as
# with UNICODE), syntax only: the reader uses no Qt, so its Windows branches
# can be checked here although nothing here builds for Windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compiler=x86_64-w64-mingw32-g++-posix
headers=$(mktemp -d)
trap 'rm -rf "$headers"' EXIT
# StormLib's own headers serve every platform; copied apart so that the
# compiler does not also take Linux's system headers from /usr/include.
cp /usr/include/StormLib.h /usr/include/StormPort.h "$headers"/
for source in "$root"/reader/*.cpp; do
  "$compiler" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -DUNICODE -D_UNICODE \
    -I"$root" -I"$headers" "$source"
done
echo "quillmark-reader compiles for Windows"
