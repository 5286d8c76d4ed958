#!/usr/bin/env bash
# Builds the Windows program (tollvane.exe) with MinGW-w64 and checks it under Wine on a virtual
# X display: the picture it shows, the frame-rate title, keys typed into the emulated machine, a
# snapshot, a tape, an archive and a file with a non-ASCII name given on the command line, files
# dropped onto the window (a path too long for the drop buffer is refused with an error box,
# under which no frames run), the quick-save keys, the sound that reaches the wave device, and that closing the window or F10 ends the
# process with status 0.
#
# Usage: tests/platform/win32/wine_test.sh
# Environment: WINE_TEST_BUILD  build folder (default build/win32)
#              TOLLVANE_ROM     the 48K ROM to build in (default ../shared/roms/48.rom)
#              WINE_TEST_KEEP=1 keep the work folder (screenshots, fixtures, logs) and print it
# Prints PASS or FAIL for each check, then "N passed, M failed"; exits non-zero on any failure.
set -uo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${WINE_TEST_BUILD:-$here/build/win32}"
rom="${TOLLVANE_ROM:-$here/../shared/roms/48.rom}"
screen_tool=(python3 "$here/tests/platform/win32/spectrum_screen.py")
window_tool=(python3 "$here/tests/platform/win32/x11_window.py")

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  if [[ $failed -eq 0 ]]; then
    echo "wine_test: PASS"
    exit 0
  fi
  echo "wine_test: FAIL"
  exit 1
}

if [[ ! -f "$rom" ]]; then
  if [[ "${CI:-}" == "true" ]]; then
    fail "ROM image" "$rom is missing"
    finish
  fi
  echo "wine_test: SKIP: no ROM image at $rom (set TOLLVANE_ROM)"
  exit 0
fi
rom="$(cd "$(dirname "$rom")" && pwd)/$(basename "$rom")"

"$here/tools/install_deps.sh" --all

work="$(mktemp -d "${TMPDIR:-/tmp}/tollvane-wine.XXXXXX")"
xvfb_pid=""
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
  [[ -d "$work/prefix" ]] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  if [[ "${WINE_TEST_KEEP:-}" == "1" ]]; then echo "wine_test: work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# --- Build ---------------------------------------------------------------------------------------
if cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DTOLLVANE_WERROR=ON -DTOLLVANE_ROM="$rom" >"$work/build.log" 2>&1 &&
   cmake --build "$build" --target tollvane -j"$(nproc)" >>"$work/build.log" 2>&1; then
  pass "cross build of tollvane.exe"
else
  tail -40 "$work/build.log"
  fail "cross build of tollvane.exe"
  finish
fi
exe="$build/tollvane.exe"
dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')"
if [[ "$dlls" =~ ^((gdi32|kernel32|msvcrt|shell32|user32|winmm)\.dll\ )+$ ]]; then
  pass "tollvane.exe needs only Windows' own DLLs ($dlls)"
else
  fail "tollvane.exe needs only Windows' own DLLs" "it imports $dlls"
fi

# --- A virtual display and a fresh Wine prefix ---------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
if [[ ! -s "$work/display" ]]; then
  fail "virtual display started" "$(cat "$work/xvfb.log")"
  finish
fi
export DISPLAY=":$(tr -d '\n' <"$work/display")"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 && timeout 60 wineserver -w; then
  pass "fresh Wine prefix"
else
  fail "fresh Wine prefix" "$(tail -5 "$work/wineboot.log")"
  finish
fi

# --- Helpers -------------------------------------------------------------------------------------
window=""
win_x=0
win_y=0

# start_program FOLDER [ARG]: runs tollvane.exe in FOLDER and waits up to 60 s for its window.
start_program() {
  local folder="$1"
  shift
  for _ in $(seq 1 50); do
    [[ -z "$(xdotool search --onlyvisible --name '^tollvane' 2>/dev/null)" ]] && break
    sleep 0.1
  done
  (cd "$folder" && export HOME="$work/home" && exec wine "$exe" "$@" >"$folder/wine.log" 2>&1) &
  program_pid=$!
  window=""
  for _ in $(seq 1 600); do
    window="$(xdotool search --onlyvisible --name '^tollvane' 2>/dev/null | head -1)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X
  win_y=$Y
  client_size="${WIDTH}x${HEIGHT}"
  xdotool windowfocus "$window" 2>/dev/null
  return 0
}

# wait_exit SECONDS: waits for the program to end and sets status to its exit status, or to
# "running" when it had to be killed. Any window left behind goes with the Wine server.
wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$program_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  if kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    status=running
    wineserver -k 2>/dev/null
  else
    wait "$program_pid"
    status=$?
  fi
  program_pid=""
}

title() { xdotool getwindowname "$window" 2>/dev/null; }

# wait_title REGEX SECONDS
wait_title() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    [[ "$(title)" =~ $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

# A key held for four frames, then released for four: the ROM scans the keyboard once a frame.
press() {
  xdotool keydown "$1"
  sleep 0.08
  xdotool keyup "$1"
  sleep 0.08
}

# screen_text NAME: the 24 text rows the window shows, from a screenshot kept as shot-NAME.png
# and as last.png.
screen_text() {
  # A screenshot that hangs (seen with a busy X server) is given up; the waits try again.
  if timeout -k 1 20 import -window root "$work/shot-$1.png"; then
    cp "$work/shot-$1.png" "$work/last.png"
  fi
  "${screen_tool[@]}" shot-text "$work/last.png" "$win_x" "$win_y" "$rom"
}

# colour_at X Y: the colour of picture pixel X, Y in the last screenshot.
colour_at() { "${screen_tool[@]}" shot-colour "$work/last.png" "$win_x" "$win_y" "$1" "$2"; }

# wait_row NAME ROW TEXT SECONDS: waits until text row ROW (0-23, or "any") reads TEXT.
wait_row() {
  local deadline=$((SECONDS + $4)) text
  while ((SECONDS < deadline)); do
    text="$(screen_text "$1")"
    if [[ "$2" == any ]]; then
      grep -qxF "$3" <<<"$text" && return 0
    else
      [[ "$(sed -n "$(($2 + 1))p" <<<"$text")" == "$3" ]] && return 0
    fi
    sleep 0.3
  done
  echo "$text" | sed 's/^/    | /'
  return 1
}

# The FLASH cell at the bottom right corner of the snapshot's picture: the number of different
# looks it has in COUNT screenshots 0.15 s apart (two while frames run, one while they do not).
flash_looks() {
  local looks=()
  for i in $(seq 1 "$1"); do
    timeout -k 1 20 import -window root -crop 16x16+$((win_x + 2 * (32 + 31 * 8)))+$((win_y + 2 * (24 + 23 * 8))) "$work/flash.rgb"
    looks+=("$(md5sum <"$work/flash.rgb" | cut -c1-32)")
    sleep 0.15
  done
  printf '%s\n' "${looks[@]}" | sort -u | wc -l
}

fps_title='^tollvane \(([0-9][0-9]) fps\)$'

# The wave device: ALSA's default device records what Wine plays into a file, with nothing in
# between, at the program's own format (31200 Hz, 16-bit, mono).
mkdir -p "$work/home"
cat >"$work/home/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$work/audio.raw"
  format "raw"
}
EOF

# --- Fixtures ------------------------------------------------------------------------------------
mkdir -p "$work/keys" "$work/snapshot" "$work/tape" "$work/archive"
"${screen_tool[@]}" make-z80 "$work/snapshot/start.z80" "$rom" 2 0x31 "SNAPSHOT LOADED"
"${screen_tool[@]}" make-scr "$work/snapshot/dropped.scr" "$rom" 0x38 "SCREEN DROPPED"
# A path one NUL too long for the 256-byte drop buffer, and, at the path it would be cut to, a
# different screen file: a cut path would open that one.
long_folder="$work/snapshot/$(printf 'd%.0s' $(seq 1 120))"
mkdir -p "$long_folder"
# Under Wine a dropped file arrives as "Z:" and its Unix path with backslashes.
cut_name_length=$((255 - ${#long_folder} - 3))
cut_path="$long_folder/$(printf 'c%.0s' $(seq 1 $((cut_name_length - 4)))).scr"
long_path="$cut_path.scr"
"${screen_tool[@]}" make-scr "$cut_path" "$rom" 0x38 "CUT PATH OPENED"
"${screen_tool[@]}" make-scr "$long_path" "$rom" 0x38 "LONG PATH OPENED"
printf '10 BORDER 4: PRINT "TAPE LOADED"\n' >"$work/tape/prog.bas"
zmakebas -a 10 -n prog -o "$work/tape/prog.tap" "$work/tape/prog.bas"

# --- Run 1: no argument; start-up picture, title, keys, function keys, close ------------------
if start_program "$work/keys"; then
  pass "window appears"
  [[ "$client_size" == "640x480" ]] && pass "client area 640 x 480" || fail "client area 640 x 480" "$client_size"
  if wait_title "$fps_title" 5; then
    rate="$(title)"
    rate="${rate//[^0-9]/}"
    ((10#$rate >= 10)) && pass "title reaches \"$(title)\"" || fail "title frame rate" "$(title)"
  else
    fail "title reaches \"tollvane (NN fps)\"" "title is \"$(title)\""
  fi
  if wait_row startup 23 "© 1982 Sinclair Research Ltd" 10; then
    pass "start-up picture shows the ROM's copyright line"
  else
    fail "start-up picture shows the ROM's copyright line"
  fi
  [[ "$(colour_at 0 0)" == "b4b4b4" ]] && pass "border is white" || fail "border is white" "$(colour_at 0 0)"

  for key in p 4 2 Return; do press "$key"; done
  if wait_row print42 23 "0 OK, 0:1" 5 && wait_row print42 0 "42" 1; then
    pass "typed PRINT 42 and ENTER: 42 and \"0 OK, 0:1\" on screen"
  else
    fail "typed PRINT 42 and ENTER"
  fi

  press F8
  for _ in $(seq 1 30); do [[ -s "$work/keys/tollvane.scr" ]] && break; sleep 0.1; done
  if [[ -f "$work/keys/tollvane.scr" && "$(stat -c %s "$work/keys/tollvane.scr")" == 6912 ]] &&
     [[ "$("${screen_tool[@]}" scr-text "$work/keys/tollvane.scr" "$rom" | sed -n '1p;24p' | tr '\n' '|')" == "42|0 OK, 0:1|" ]]; then
    pass "F8 writes tollvane.scr (6912 bytes, the screen's text)"
  else
    fail "F8 writes tollvane.scr"
  fi

  press F6
  for _ in $(seq 1 30); do [[ -s "$work/keys/tollvane.z80" ]] && break; sleep 0.1; done
  press F5
  if wait_row after-reset 23 "© 1982 Sinclair Research Ltd" 5; then
    press F7
    if wait_row after-quickload 0 "42" 5; then
      pass "F6 quick-save, F5 reset, F7 quick-load"
    else
      fail "F7 quick-load brings back the saved screen"
    fi
  else
    fail "F5 resets the machine"
  fi

  press Escape
  wait_title '^tollvane \(Paused\)$' 3 && pass "Esc pauses" || fail "Esc pauses" "title \"$(title)\""
  press Escape
  wait_title "$fps_title" 3 && pass "Esc resumes" || fail "Esc resumes" "title \"$(title)\""

  # Symbols typed as the PC shows them: Shift and the apostrophe key type '"' (SYMBOL SHIFT+P).
  for key in p shift+apostrophe shift+h shift+i shift+apostrophe Return; do press "$key"; done
  if wait_row typed-quotes any "HI" 5; then
    pass "typed p\"HI\" and ENTER with the PC's own keys: HI on screen"
  else
    fail "typed p\"HI\" and ENTER with the PC's own keys"
  fi

  press F4
  wait_title '^tollvane \(Muted\)$' 3 && pass "F4 mutes: \"$(title)\"" || fail "F4 mutes" "title \"$(title)\""
  wait_title "$fps_title" 3 && pass "the frame-rate title comes back while muted" ||
    fail "the frame-rate title comes back while muted" "title \"$(title)\""
  press F4

  # F12 held: frames as fast as the host allows, then back to 50 a second.
  xdotool keydown F12
  if wait_title '^tollvane \(Fast\)$' 3; then
    pass "F12 held: \"$(title)\""
  else
    fail "F12 held" "title \"$(title)\""
  fi
  sleep 1
  xdotool keyup F12
  wait_title "$fps_title" 3 && pass "F12 released: \"$(title)\"" || fail "F12 released" "title \"$(title)\""

  "${window_tool[@]}" close "$window"
  wait_exit 15
  [[ "$status" == 0 ]] && pass "closing the window ends the program with status 0" ||
    fail "closing the window ends the program with status 0" "status $status"
else
  fail "window appears" "$(tail -5 "$work/keys/wine.log")"
  wait_exit 1
fi

# --- Run 2: a snapshot argument; drops, the error box, F10 --------------------------------------
if start_program "$work/snapshot" start.z80; then
  if wait_row snapshot 0 "SNAPSHOT LOADED" 10; then
    pass "snapshot argument: its picture is shown"
  else
    fail "snapshot argument: its picture is shown"
  fi
  border="$(colour_at 0 0)"
  paper="$(colour_at 280 120)"
  [[ "$border $paper" == "b40000 b4b400" ]] && pass "snapshot colours: red border, yellow paper" ||
    fail "snapshot colours" "border $border, paper $paper"
  wait_title "$fps_title" 5 && pass "snapshot runs: \"$(title)\"" || fail "snapshot runs" "title \"$(title)\""
  [[ "$(flash_looks 6)" == 2 ]] && pass "FLASH cell blinks while running" || fail "FLASH cell blinks while running"

  "${window_tool[@]}" drop "$window" "$long_path"
  error_box=""
  for _ in $(seq 1 50); do
    error_box="$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1)"
    [[ -n "$error_box" ]] && break
    sleep 0.1
  done
  if [[ -n "$error_box" ]]; then
    screen_text error-box >/dev/null
    pass "a dropped path too long for the drop buffer gets an error box"
    [[ "$(flash_looks 6)" == 1 ]] && pass "no frames run while the error box is up" ||
      fail "no frames run while the error box is up"
    # The loader under the box is still waiting: a second file is not opened inside it.
    "${window_tool[@]}" drop "$window" "$work/snapshot/dropped.scr" 2>/dev/null
    sleep 1
    [[ "$(title)" != "tollvane (Paused)" ]] && pass "a file dropped while the error box is up is not opened" ||
      fail "a file dropped while the error box is up is not opened"
    "${window_tool[@]}" close "$error_box"
    for _ in $(seq 1 50); do
      [[ -z "$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null)" ]] && break
      sleep 0.1
    done
    [[ "$(flash_looks 12)" == 2 ]] && pass "the emulation goes on once the error box is closed" ||
      fail "the emulation goes on once the error box is closed"
  else
    fail "a dropped path too long for the drop buffer gets an error box"
  fi
  if wait_row after-long-drop 0 "SNAPSHOT LOADED" 3; then
    pass "the long path opens nothing, nor the file at the path cut to 255 bytes"
  else
    fail "the long path opens nothing, nor the file at the path cut to 255 bytes"
  fi

  "${window_tool[@]}" drop "$window" "$work/snapshot/dropped.scr"
  if wait_row dropped 0 "SCREEN DROPPED" 5 && wait_title '^tollvane \(Paused\)$' 3; then
    pass "a dropped screen file is shown, paused"
  else
    fail "a dropped screen file is shown, paused" "title \"$(title)\""
  fi

  press F10
  wait_exit 15
  [[ "$status" == 0 ]] && pass "F10 ends the program with status 0" || fail "F10 ends the program with status 0" "status $status"

  # The snapshot's program plays a 1313.8 Hz square wave on EAR with MIC on: samples of 2000 and
  # 10000. Seconds of it mean the device hands the buffers back and they go round again.
  if [[ -s "$work/audio.raw" ]]; then
    sound="$("${screen_tool[@]}" tone "$work/audio.raw")"
    read -r _ seconds _ gaps _ levels _ frequency <<<"$sound"
    if [[ "$levels" == "2000,10000" ]] && awk -v s="$seconds" -v f="$frequency" \
         'BEGIN { exit !(s >= 3 && f > 1313.8 * 0.98 && f < 1313.8 * 1.02) }'; then
      pass "the wave device plays the program's tone ($sound)"
    else
      fail "the wave device plays the program's tone" "$sound"
    fi
  else
    fail "the wave device plays the program's tone" "nothing reached the sound device"
  fi
else
  fail "window appears with a snapshot argument" "$(tail -5 "$work/snapshot/wine.log")"
  wait_exit 1
fi

# --- Run 3: a tape argument: the whole tape loads at start-up, then runs -----------------------
if start_program "$work/tape" prog.tap; then
  if wait_row tape any "TAPE LOADED" 60 && wait_row tape any "Program: prog" 1; then
    pass "tape argument: the program loads and runs"
    [[ "$(colour_at 0 0)" == "00b400" ]] && pass "the program's green border is shown" ||
      fail "the program's green border is shown" "$(colour_at 0 0)"
  else
    fail "tape argument: the program loads and runs"
  fi
  wait_title "$fps_title" 5 && pass "after the tape: \"$(title)\"" || fail "after the tape" "title \"$(title)\""
  # Alt+F4 is still the window's close, not F4's mute.
  xdotool key alt+F4
  wait_exit 15
  [[ "$status" == 0 ]] && pass "Alt+F4 ends the program with status 0" ||
    fail "Alt+F4 ends the program with status 0" "status $status"
else
  fail "window appears with a tape argument" "$(tail -5 "$work/tape/wine.log")"
  wait_exit 1
fi

# --- Run 4: an archive argument: the snapshot inside is inflated (zlib built into the .exe) ----
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("readme.txt", "not this one")
    z.write(sys.argv[2], "GAMES/START.Z80")' "$work/archive/games.zip" "$work/snapshot/start.z80"
if start_program "$work/archive" games.zip; then
  if wait_row archive 0 "SNAPSHOT LOADED" 10; then
    pass "archive argument: the snapshot inside is loaded"
  else
    fail "archive argument: the snapshot inside is loaded"
  fi
  "${window_tool[@]}" close "$window"
  wait_exit 15
  [[ "$status" == 0 ]] && pass "closing ends the program with status 0" ||
    fail "closing ends the program with status 0" "status $status"
else
  fail "window appears with an archive argument" "$(tail -5 "$work/archive/wine.log")"
  wait_exit 1
fi

# --- Run 4b: a file name outside the ANSI code page, with a space: it reaches the program whole
# (Windows' own command-line splitting, UTF-16 to UTF-8) and opens (UTF-8 names through the
# wide file calls) ---------------------------------------------------------------------------------
mkdir -p "$work/unicode"
unicode_name="δοκιμή ☃.z80"
cp "$work/snapshot/start.z80" "$work/unicode/$unicode_name"
if LC_ALL=C.UTF-8 start_program "$work/unicode" "$unicode_name"; then
  if wait_row unicode 0 "SNAPSHOT LOADED" 10; then
    pass "a file named \"$unicode_name\" on the command line is loaded"
  else
    fail "a file named \"$unicode_name\" on the command line is loaded"
  fi
  press F6
  for _ in $(seq 1 30); do [[ -s "$work/unicode/tollvane.z80" ]] && break; sleep 0.1; done
  [[ -s "$work/unicode/tollvane.z80" ]] && pass "F6 still writes tollvane.z80 beside it" ||
    fail "F6 still writes tollvane.z80 beside it"
  "${window_tool[@]}" close "$window"
  wait_exit 15
  [[ "$status" == 0 ]] && pass "closing ends the program with status 0" ||
    fail "closing ends the program with status 0" "status $status"
else
  fail "window appears with a non-ASCII file name" "$(tail -5 "$work/unicode/wine.log")"
  wait_exit 1
fi

# --- Run 5: a held tone: every half period whole, the device's own silences measured ----------
mkdir -p "$work/beep"
printf '10 BEEP 8,0\n' >"$work/beep/beep.bas"
zmakebas -a 10 -n beep -o "$work/beep/beep.tap" "$work/beep/beep.bas"
rm -f "$work/audio.raw"
# --- Run: --machine 128 (without the 128K's ROMs), F3 back to the 48K ------------------------------
mkdir -p "$work/model"
if start_program "$work/model" --machine 128; then
  wait_title '^tollvane 128K \([0-9][0-9] fps\)$' 5 && pass "--machine 128 runs the 128K: \"$(title)\"" ||
    fail "--machine 128 runs the 128K" "title \"$(title)\""
  press F3
  wait_title "$fps_title" 5 && pass "F3 switches to the 48K: \"$(title)\"" ||
    fail "F3 switches to the 48K" "title \"$(title)\""
  press F10
  wait_exit 15
  [[ "$status" == 0 ]] && pass "F10 ends the 128K run with status 0" || fail "F10 ends the 128K run" "status $status"
else
  fail "window appears with --machine 128" "$(tail -5 "$work/model/wine.log")"
  wait_exit 1
fi

if start_program "$work/beep" beep.tap; then
  sleep 12
  press F10
  wait_exit 15
  if [[ -s "$work/audio.raw" ]]; then
    read -r _ count _ mean _ breaks _ own _ longest <<<"$("${screen_tool[@]}" halves "$work/audio.raw")"
    # Wine's mixer plays a 10 ms period of silence whenever it finds no buffer at its moment; an
    # eight-second buffer written at once plays through it without one. Those are counted and
    # shown. Any other break (a held level, a lost or doubled stretch) is the program's, but for
    # one: the unchanged program's recording showed a single stray fragment of a dozen samples
    # at a mixing period's edge once in four runs, so one such is let pass.
    echo "    eight seconds of middle C: $count half periods of $mean samples; $breaks breaks, of" \
         "which $own not silences of Wine's mixer; the longest such silence $longest ms"
    if ((count > 3500)) && awk -v m="$mean" 'BEGIN { exit !(m > 59 && m < 60.4) }' && ((own <= 1)); then
      pass "a held tone: every half period whole but for Wine's mixer's own silences"
    else
      fail "a held tone: every half period whole but for Wine's mixer's own silences"
    fi
  else
    fail "a held tone reaches the sound device" "nothing recorded"
  fi
else
  fail "window appears with the tone tape" "$(tail -5 "$work/beep/wine.log")"
  wait_exit 1
fi

finish
