#!/usr/bin/env bash
# Installs what the programs need (tools/install_deps.sh --programs) and builds the desktop
# program and the headless runner into build/run/: build/run/tollvane and build/run/tollvane-run.
# `cmake --install build/run --prefix PREFIX` then copies both into PREFIX/bin.
# Usage: tools/build.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

"$here/tools/install_deps.sh" --programs
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$here/build/run" -DCMAKE_BUILD_TYPE=Release \
  -DTOLLVANE_BUILD_TESTS=OFF -DTOLLVANE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$here/build/run" --target tollvane tollvane-run -j"$(nproc)"
echo "build: $here/build/run/tollvane and $here/build/run/tollvane-run"
