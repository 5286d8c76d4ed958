#!/usr/bin/env bash
# Builds tollvane from scratch and runs every test. Usage: tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh --all

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")
