#!/usr/bin/env bash
# The reliability stages of the test run: the whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target (tests/fuzz) for a fixed time from seed
# files that tests/fuzz/make_fuzz_seeds.py writes. Ends with "N passed, M failed"; exits non-zero on
# any failure.
#
# Usage: tests/system/reliability_test.sh [--fuzz-seconds N] [--skip-sanitize] [--skip-fuzz]
#   FUZZ_SECONDS (default 60) is the time each fuzz target runs; targets run nproc at a time.
set -uo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"

fuzz_seconds="${FUZZ_SECONDS:-60}"
do_sanitize=1
do_fuzz=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds="$2"; shift 2 ;;
    --skip-sanitize) do_sanitize=0; shift ;;
    --skip-fuzz) do_fuzz=0; shift ;;
    *) echo "usage: tests/system/reliability_test.sh [--fuzz-seconds N] [--skip-sanitize] [--skip-fuzz]" >&2; exit 2 ;;
  esac
done

jobs="$(nproc)"
passed=0
failed=0
record() {  # record STATUS NAME
  if [[ "$1" -eq 0 ]]; then
    passed=$((passed + 1)); echo "PASS: $2"
  else
    failed=$((failed + 1)); echo "FAIL: $2"
  fi
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [[ "$do_sanitize" -eq 1 ]]; then
  echo "== sanitizer build and test suite"
  start=$SECONDS
  build="$root/build/rel-asan"
  mkdir -p "$root/build"
  if cmake --preset sanitize -DTOLLVANE_WERROR=ON >"$build.configure.log" 2>&1 &&
     cmake --build "$build" -j"$jobs"; then
    run_ctest() {  # run_ctest NAME ARGS...: adds the tests' own pass and fail counts
      local name="$1" log="$build/ctest-$1.log"
      shift
      (cd "$build" && ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$log"
      # "100% tests passed, 0 tests failed out of 216"
      local summary total bad
      summary="$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)"
      if [[ -n "$summary" ]]; then
        total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
        bad="$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")"
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        echo "sanitizer tests ($name): $((total - bad)) passed, $bad failed"
      else
        record 1 "sanitizer tests ($name): no ctest summary"
      fi
    }
    run_ctest suite -E '^Desktop\.'
    # The desktop tests start the SDL program, whose system libraries (the session bus that SDL
    # loads and unloads again) leave allocations behind at exit: memory errors are still caught
    # there, leaks are not looked for.
    ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" run_ctest desktop -R '^Desktop\.'
  else
    record 1 "sanitizer build"
  fi
  echo "sanitizer stage took $((SECONDS - start)) s"
fi

if [[ "$do_fuzz" -eq 1 ]]; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  start=$SECONDS
  build="$root/build/rel-fuzz"
  mkdir -p "$root/build"
  targets=()
  for source in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
  if cmake --preset fuzz -DTOLLVANE_WERROR=ON >"$build.configure.log" 2>&1 &&
     cmake --build "$build" -j"$jobs" --target "${targets[@]}" &&
     python3 tests/fuzz/make_fuzz_seeds.py "$build/seeds"; then
    run_target() {  # The harnesses change folder, so every path given to libFuzzer is absolute.
      local target="$1"
      mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
      "$build/$target" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target/" "$build/corpus/$target" "$build/seeds/$target" \
        >"$build/$target.log" 2>&1
    }
    pending=("${targets[@]}")
    while [[ ${#pending[@]} -gt 0 ]]; do
      batch=("${pending[@]:0:$jobs}")
      pending=("${pending[@]:$jobs}")
      pids=()
      for target in "${batch[@]}"; do run_target "$target" & pids+=($!); done
      for i in "${!batch[@]}"; do
        wait "${pids[$i]}"
        status=$?
        target="${batch[$i]}"
        runs="$(grep -E '^stat::number_of_executed_units' "$build/$target.log" | awk '{print $2}')"
        cov="$(grep -E '(DONE|INITED) +cov:' "$build/$target.log" | tail -n1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1 ft \2/')"
        if [[ "$status" -ne 0 ]]; then
          tail -n 40 "$build/$target.log"
          echo "(artifacts in $build/artifacts/$target)"
        fi
        record "$status" "$target (${runs:-?} runs, ${cov:-no coverage line})"
      done
    done
  else
    record 1 "fuzz build"
  fi
  echo "fuzz stage took $((SECONDS - start)) s"
fi

echo "$passed passed, $failed failed"
[[ "$failed" -eq 0 ]]
