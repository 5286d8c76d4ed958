#!/usr/bin/env bash
# Builds the desktop program and the headless runner (tools/build.sh) and starts the desktop
# program, optionally with a file to open.
# Usage: tools/run.sh [FILE.tap|FILE.tzx|FILE.z80|FILE.sna|FILE.scr|FILE.zip]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# A Linux machine with neither an X display nor a Wayland one (an SSH session, a container) has
# nowhere to show the window: say so before installing and building anything. The program
# itself says the same. SDL_VIDEODRIVER names a driver for other cases, such as kmsdrm on a
# text console.
if [[ "$(uname -s)" == Linux && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
  echo "tollvane: no display to open a window on; use tollvane-run for runs without a window" >&2
  exit 1
fi

"$here/tools/build.sh"
exec "$here/build/run/tollvane" "$@"
