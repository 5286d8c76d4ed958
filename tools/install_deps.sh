#!/usr/bin/env bash
# Installs the Debian packages that building and testing tollvane need. Does nothing when they
# are all there already. Pass --all to include the Windows cross build and Wine.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev libgif-dev zlib1g-dev nlohmann-json3-dev
  zmakebas opense-basic
  xvfb xauth xdotool imagemagick x11-utils sox
  clang libclang-rt-14-dev
)
if [[ "${1:-}" == "--all" ]]; then
  packages+=(mingw-w64 libz-mingw-w64-dev wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
