#!/usr/bin/env bash
# Builds tollvane from scratch and runs every test, stage by stage: the unit and end-to-end tests
# of the native build (including the desktop program under a virtual display), the commands the
# README shows, the Windows program cross-built with MinGW-w64 and run under Wine, the web page
# built with Emscripten and run in headless Chromium, then the sanitizer and fuzzing stages.
# Every stage runs even when an earlier one failed; each ends with its own count, and the last
# line adds them all up: "N passed, M failed".
# Usage: tools/test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
logs="$root/build/test-logs"
mkdir -p "$logs"

tools/install_deps.sh --all || exit 1

passed=0
failed=0
summary=()
# stage NAME COMMAND...: runs a stage with a heading, then takes its count from the last
# "N passed, M failed" line it printed, or ctest's "N tests failed out of T". A stage that failed
# without a count counts as one failure.
stage() {
  local name="$1" log="$logs/$(tr -c 'a-z0-9\n' '-' <<<"$1" | head -c 40).log" start=$SECONDS
  shift
  echo
  echo "======== $name"
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]} good=0 bad=0 line
  line="$(grep -E '^[^ ]*:? ?[0-9]+ passed, [0-9]+ failed' "$log" | tail -n1)"
  if [[ -n "$line" ]]; then
    good="$(sed -E 's/.*\b([0-9]+) passed.*/\1/' <<<"$line")"
    bad="$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")"
  else
    line="$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)"
    if [[ -n "$line" ]]; then
      local total
      total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
      bad="$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")"
      good=$((total - bad))
    fi
  fi
  if [[ $status -ne 0 && $bad -eq 0 ]]; then bad=1; fi
  passed=$((passed + good))
  failed=$((failed + bad))
  summary+=("$(printf '%-34s %5d passed, %d failed  (%d s)' "$name" "$good" "$bad" $((SECONDS - start)))")
}

# Every stage treats warnings as errors: the native one through the "ci" preset
# (CMakePresets.json), the others with -DTOLLVANE_WERROR=ON.
native() {
  cmake --preset ci &&
    cmake --build --preset ci -j"$(nproc)" &&
    ctest --preset ci -j"$(nproc)"
}
web() { tools/web_build.sh -DTOLLVANE_WERROR=ON && tests/platform/web/web_test.sh; }

stage "native build and tests" native
stage "Windows program under Wine" tests/platform/win32/wine_test.sh
stage "web page in Chromium" web
# After the web page is built: the README's commands serve it.
stage "README commands" tests/system/readme_test.sh
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of
# every fuzz target over the loaders that outside files reach.
stage "sanitizers and fuzzing" tests/system/reliability_test.sh

echo
echo "======== all stages ($((SECONDS / 60)) min)"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
