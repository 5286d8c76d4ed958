#!/usr/bin/env bash
# Builds tollvane from scratch and runs every test: the unit and end-to-end tests of the native
# build (including the desktop program under a virtual display), then the Windows program
# cross-built with MinGW-w64 and run under Wine, then the web page built with Emscripten and run
# in headless Chromium, then the sanitizer and fuzzing stages.
# Usage: tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh --all

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

WINE_TEST_BUILD="$PWD/build/win32" tools/wine_test.sh

tools/web_build.sh
tools/web_test.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of
# every fuzz target over the loaders that outside files reach.
tools/reliability_test.sh
