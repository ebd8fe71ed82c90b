#!/usr/bin/env bash
# Installs what is missing, builds Quillmark and starts it. With no settings
# file beside the program and no game to be found, it first builds a demo
# game folder under build/ and points the program at it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

tools/deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every program the README names, and the reader the window starts.
cmake --build build -j"$jobs" --target quillmark quillmark-reader quillmark-dump quillmark-diff quillmark-mkdemo

settings=build/settings.ini
if [ ! -f "$settings" ] && ! build/tools/quillmark-mkdemo --game-found; then
  demo="$root/build/demo-game"
  build/tools/quillmark-mkdemo "$demo"
  printf '[SC2]\r\nCustomPath=%s/\r\n' "$demo" > "$settings"
  echo "No StarCraft II found: using the demo game in $demo"
fi

# The program writes its parse logs and exported files in the current directory.
mkdir -p build/work
cd build/work
exec ../quillmark
