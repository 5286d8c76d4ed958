#!/usr/bin/env bash
# Installs the Debian packages that building and testing tollvane need. Does nothing when they
# are all there already. Uses apt-get as root, through sudo otherwise, and says which.
# Usage: tools/install_deps.sh [--programs | --web | --all]
#   --programs  only what the desktop program and the headless runner need (tools/run.sh)
#   (none)      those and the native tests' tools: GoogleTest, Xvfb, xdotool, clang...
#   --web       those and the web build with its browser tests (Emscripten, Node.js, Chromium)
#   --all       those and the Windows cross build with Wine (tools/test.sh)
set -euo pipefail

programs=(
  cmake g++ make pkg-config
  libsdl2-dev zlib1g-dev libpng-dev libgif-dev nlohmann-json3-dev libcli11-dev
  opense-basic
)
tests=(
  python3 libgtest-dev libgmock-dev libbenchmark-dev
  zmakebas xvfb xauth xdotool imagemagick x11-utils sox openbox
  clang libclang-rt-dev
)
# libclang-rt-dev (the sanitizer and libFuzzer runtimes) comes from the same source package as
# clang and depends on the runtime of clang's own version, so the two always match.
web=(emscripten nodejs chromium)
windows=(mingw-w64 libz-mingw-w64-dev wine wine64)

mode="${1:-}"
case "$mode" in
  --programs) packages=("${programs[@]}") ;;
  "") packages=("${programs[@]}" "${tests[@]}") ;;
  --web) packages=("${programs[@]}" "${tests[@]}" "${web[@]}") ;;
  --all) packages=("${programs[@]}" "${tests[@]}" "${web[@]}" "${windows[@]}") ;;
  *) echo "usage: tools/install_deps.sh [--programs | --web | --all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Node.js from Debian comes without npm, which the browser tests need; other builds of Node.js
# bring their own.
if [[ "$mode" == "--all" || "$mode" == "--web" ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
how="apt-get"
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
  how="sudo apt-get (you may be asked for your password)"
fi
echo "install_deps: installing ${#missing[@]} Debian packages with $how: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
