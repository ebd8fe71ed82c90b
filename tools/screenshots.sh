#!/usr/bin/env bash
# Takes the pictures of the window in docs/ on an X server of its own (Xvfb),
# from a folder of game data (the mirror's build 4.4.0 by default).
# Usage: tools/screenshots.sh [build-dir] [data-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
data=${2:-$root/../shared/data/mirror-4.4.0}
tools/deps.sh >/dev/null
cmake --build "$build" --target quillmark-screenshot >/dev/null

shot() { xvfb-run -a -s "-screen 0 1920x1200x24" env "$@"; }
program=$build/tools/quillmark-screenshot
docs=$root/docs

# The smallest window; a large one; the smallest on a screen of pixel ratio 2;
# Adwaita dark, through Qt's GTK 3 theme.
shot "$program" --group 1 --select libNtve_gf_UnitsInRegionWithAllianceToPlayerMatchingCondition \
  "$data" "$docs/window-smallest.png"
shot "$program" --size 1100x760 --group 2 --constants --search c_unitAttribute --select c_unitAttributeArmored \
  "$data" "$docs/window-large.png"
shot QT_SCALE_FACTOR=2 "$program" --search UnitGroup --select UnitGroupLoopBegin "$data" "$docs/window-dpr2.png"
shot QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark "$program" --group 1 --select libNtve_gf_CreateUnitsAtPoint2 \
  "$data" "$docs/dark-theme.png"
# The two pictures at the top of the README.
shot "$program" --select UnitGetPropertyFixed "$data" "$docs/function.png"
shot "$program" --constants --sorted --search unit --select c_unitPropLife "$data" "$docs/constants-sorted.png"
