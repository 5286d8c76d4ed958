#!/usr/bin/env bash
# An hour of emulated time (180000 frames) with random keys, quick-saves and good and broken
# files, twice: in a plain Release build, where resident memory must stay flat, and with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any memory error ends the run (its
# memory figures are only reported: the sanitizer's quarantine of freed blocks grows on its own).
# Usage: tests/system/soak_test.sh [tollvane-soak options, e.g. --frames 180000 --seed 7]
set -euo pipefail
cd "$(dirname "$0")/../.."
rom=()
if [[ -f ../shared/roms/48.rom ]]; then rom=(--rom ../shared/roms/48.rom); fi

echo "== Release build: memory must stay flat"
cmake -S . -B build/soak -DCMAKE_BUILD_TYPE=Release -DTOLLVANE_WERROR=ON -DTOLLVANE_BUILD_BENCH=OFF -DTOLLVANE_BUILD_SDL=OFF >/dev/null
cmake --build build/soak -j"$(nproc)" --target tollvane-soak
time build/soak/tollvane-soak "${rom[@]}" "$@"

echo "== sanitizer build: no memory error"
cmake --preset sanitize -DTOLLVANE_WERROR=ON >/dev/null
cmake --build build/rel-asan -j"$(nproc)" --target tollvane-soak
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=16"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
time build/rel-asan/tollvane-soak "${rom[@]}" --memory-report-only "$@"
