#!/usr/bin/env bash
# Builds the soak program with AddressSanitizer and UndefinedBehaviorSanitizer and runs an hour
# of emulated time (180000 frames) with random keys, quick-saves and good and broken files.
# Usage: tools/soak_test.sh [tollvane-soak options, e.g. --frames 180000 --seed 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/rel-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLVANE_SANITIZE=ON \
  -DTOLLVANE_BUILD_BENCH=OFF -DTOLLVANE_BUILD_SDL=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tollvane-soak
rom=()
if [[ -f ../shared/roms/48.rom ]]; then rom=(--rom ../shared/roms/48.rom); fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
time "$build/tollvane-soak" "${rom[@]}" "$@"
