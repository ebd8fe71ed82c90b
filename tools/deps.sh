#!/usr/bin/env bash
# Installs the Debian 12 packages Quillmark needs to build, test and run,
# skipping those already present. Extra package names may be given.
set -euo pipefail

# Wine's Tahoma and Liberation Mono stand in for the window's Tahoma and Courier New.
# xdg-utils opens exported files in the user's editor; Qt's GTK 3 theme lets
# the window follow a GTK desktop's look (Adwaita dark among them); dpkg-dev
# and file let CPack build the .deb; Xvfb (with xauth for xvfb-run) is the X
# server of the high-DPI layout test and of tools/screenshots.sh; libgit2 and
# zlib read the versions a data folder's git history holds.
packages=(cmake g++ make pkg-config qt6-base-dev libstorm-dev libgit2-dev zlib1g-dev libbenchmark-dev
          fonts-dejavu-core fonts-wine fonts-liberation xdg-utils qt6-gtk-platformtheme dpkg-dev file xvfb xauth "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
