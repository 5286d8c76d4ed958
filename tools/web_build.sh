#!/usr/bin/env bash
# Builds the web page with Debian's Emscripten into build/web/: index.html, tollvane.js and
# tollvane.wasm, all a static web host needs. The free OpenSE BASIC ROM is built in; a 48.rom put
# beside index.html is used in its place.
# Usage: tools/web_build.sh [CMAKE_OPTION...]   (tools/test.sh adds -DTOLLVANE_WERROR=ON)
# Environment: TOLLVANE_WEB_ROM  the ROM to build in (default /usr/share/spectrum-roms/opense.rom)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rom="${TOLLVANE_WEB_ROM:-/usr/share/spectrum-roms/opense.rom}"

"$here/tools/install_deps.sh" --web

# Debian's Emscripten finds Debian's JavaScript modules (acorn) only through NODE_PATH when the
# node on the machine is not Debian's own build.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

objects="$here/build/web-objects"
out="$here/build/web"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
(cd "$here" && emcmake cmake --preset web -DTOLLVANE_ROM="$rom" "${launcher[@]}" "$@" >/dev/null)
cmake --build "$objects" --target tollvane -j"$(nproc)"

rm -rf "$out"
mkdir -p "$out"
cp "$objects/index.html" "$objects/tollvane.js" "$objects/tollvane.wasm" "$out/"
echo "web_build: $out"
ls -l "$out"
