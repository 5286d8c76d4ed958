#!/usr/bin/env bash
# Builds the desktop program and starts it, optionally with a file to open.
# Usage: tools/run.sh [FILE.tap|FILE.tzx|FILE.z80|FILE.scr]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

"$here/tools/install_deps.sh"
cmake -S "$here" -B "$here/build/run" -DCMAKE_BUILD_TYPE=Release \
  -DTOLLVANE_BUILD_TESTS=OFF -DTOLLVANE_BUILD_BENCH=OFF
cmake --build "$here/build/run" --target tollvane -j"$(nproc)"
exec "$here/build/run/tollvane" "$@"
