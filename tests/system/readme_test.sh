#!/usr/bin/env bash
# Runs every command that README.md shows in its sh blocks, read from the README's own text, so
# the two cannot drift apart. They run in a copy of the repository's files, as on a fresh clone,
# with a home folder of their own (so "~/.local" is a scratch folder) and ~/.local/bin on the
# PATH. Commands run as written; a few are checked more cheaply:
# - tools/run.sh opens a window: here it runs without a display, where it must end at once with
#   status 1 and the message saying so (before it installs or builds anything);
# - tools/test.sh is the run this script is part of, and tools/web_build.sh and
#   tests/platform/win32/wine_test.sh are stages of it: each must be run by tools/test.sh
#   exactly as written, and tools/test.sh by .ci/run;
# - tools/web_serve.sh runs on the page that tools/web_build.sh made, and must serve it;
# - the runner's examples name files the reader has (game.tap, test.tap, 48.rom): each runs in
#   a folder of its own holding the ones it names (a game from ../shared/programs, a test.tap
#   made by tests/system/make_test_tap.py, the ROM from ../shared/roms).
# Prints PASS or FAIL for each command, then "N passed, M failed".
# Usage: tests/system/readme_test.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
shared="${TOLLVANE_SHARED_DIR:-$root/../shared}"

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }

work="$(mktemp -d "${TMPDIR:-/tmp}/tollvane-readme.XXXXXX")"
serve_pid=""
cleanup() {
  [[ -n "$serve_pid" ]] && kill "$serve_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The repository's files as a fresh clone has them (changes not yet committed included).
clone="$work/tollvane"
mkdir -p "$clone"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
   tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$clone"
# The ROM and the test programs beside the copy, where the build looks for them.
[[ -d "$shared" ]] && ln -s "$(cd "$shared" && pwd)" "$work/shared"
export HOME="$work/home"
mkdir -p "$HOME"
export PATH="$HOME/.local/bin:$PATH"

# The commands: the lines of every sh block, continuation lines joined, comments dropped.
mapfile -t commands < <(awk '
  /^```/ { inside = ($0 == "```sh"); next }
  inside {
    line = $0
    sub(/[ \t]+#.*$/, "", line)
    if (line ~ /\\$/) { sub(/\\$/, "", line); pending = pending line; next }
    line = pending line; pending = ""
    gsub(/[ \t]+/, " ", line); sub(/^ /, "", line); sub(/ $/, "", line)
    if (line != "") print line
  }' "$root/README.md")
if [[ ${#commands[@]} -lt 5 ]]; then
  fail "README.md shows commands" "found ${#commands[@]}"
fi

# Files a runner example names, put beside it.
fixtures() {  # fixtures FOLDER COMMAND
  local folder="$1" command="$2"
  if [[ "$command" == *game.tap* ]]; then cp "$shared/programs/sgt-helmet.tap" "$folder/game.tap" || return 1; fi
  if [[ "$command" == *48.rom* ]]; then cp "$shared/roms/48.rom" "$folder/48.rom" || return 1; fi
  if [[ "$command" == *test.tap* ]]; then
    printf '10 CLEAR 32767: LOAD "" CODE : RANDOMIZE USR 32768\n' >"$folder/loader.bas"
    zmakebas -a 10 -n test -o "$folder/loader.tap" "$folder/loader.bas" &&
      python3 "$root/tests/system/make_test_tap.py" "$folder/loader.tap" "$folder/test.tap" || return 1
  fi
}

n=0
for command in "${commands[@]}"; do
  n=$((n + 1))
  log="$work/command-$n.log"
  case "$command" in
    tools/run.sh*)
      start=$SECONDS
      (cd "$clone" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 bash -c "$command") >"$log" 2>&1
      status=$?
      if [[ $status -eq 1 && $((SECONDS - start)) -le 10 ]] &&
         grep -qF "no display to open a window on; use tollvane-run for runs without a window" "$log"; then
        pass "$command (no display: status 1 and the message in $((SECONDS - start)) s)"
      else
        fail "$command" "without a display: status $status after $((SECONDS - start)) s: $(tail -3 "$log")"
      fi
      ;;
    tools/test.sh)
      if grep -qxF "$command" "$root/.ci/run"; then pass "$command (what .ci/run runs)"
      else fail "$command" ".ci/run does not run it as written"; fi
      ;;
    tools/web_build.sh | tests/platform/win32/wine_test.sh)
      if grep -qE "^stage .* $command\$|^[a-z_]+\(\) \{.*\b$command\b" "$root/tools/test.sh"; then
        pass "$command (a stage of tools/test.sh)"
      else
        fail "$command" "tools/test.sh does not run it as written"
      fi
      if [[ "$command" == tools/web_build.sh ]]; then
        mkdir -p "$clone/build/web" && cp "$root"/build/web/* "$clone/build/web/" 2>/dev/null
      fi
      ;;
    tools/web_serve.sh*)
      port="$(sed -nE 's/.* ([0-9]+)$/\1/p' <<<"$command")"
      (cd "$clone" && exec bash -c "exec $command") >"$log" 2>&1 &
      serve_pid=$!
      page=""
      for _ in $(seq 1 50); do
        page="$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=2).read().decode())' \
                  "http://127.0.0.1:${port:-8000}/" 2>/dev/null)" && break
        sleep 0.2
      done
      kill "$serve_pid" 2>/dev/null
      wait "$serve_pid" 2>/dev/null
      serve_pid=""
      if [[ "$page" == *tollvane.js* ]]; then pass "$command (serves the page)"
      else fail "$command" "no page served: $(tail -3 "$log")"; fi
      ;;
    tollvane-run*)
      folder="$work/run-$n"
      mkdir -p "$folder"
      if ! fixtures "$folder" "$command"; then
        if [[ "${CI:-}" == "true" ]]; then fail "$command" "the files it names could not be made"
        else echo "SKIP $command: the files it names could not be made (../shared missing?)"; fi
        continue
      fi
      (cd "$folder" && timeout 300 bash -c "$command") >"$log" 2>&1
      status=$?
      if [[ $status -eq 0 ]]; then pass "$command"
      else fail "$command" "status $status: $(tail -5 "$log")"; fi
      ;;
    *)
      fixtures "$clone" "$command"
      (cd "$clone" && timeout 1200 bash -c "$command") >"$log" 2>&1
      status=$?
      if [[ $status -eq 0 ]]; then pass "$command"
      else fail "$command" "status $status: $(tail -5 "$log")"; fi
      ;;
  esac
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
