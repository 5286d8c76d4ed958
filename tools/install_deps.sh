#!/usr/bin/env bash
# Installs the Debian packages that building and testing tollvane need. Does nothing when they
# are all there already. Pass --web for the web build and its browser tests (Emscripten, Node.js,
# Chromium), --all for those and the Windows cross build and Wine.
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev libgif-dev zlib1g-dev nlohmann-json3-dev
  zmakebas opense-basic
  xvfb xauth xdotool imagemagick x11-utils sox openbox
  clang libclang-rt-14-dev
)
web=(emscripten nodejs chromium)
case "${1:-}" in
  --all) packages+=(mingw-w64 libz-mingw-w64-dev wine wine64 "${web[@]}") ;;
  --web) packages+=("${web[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Node.js from Debian comes without npm, which the browser tests need; other builds of Node.js
# bring their own.
if [[ "${1:-}" == "--all" || "${1:-}" == "--web" ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
