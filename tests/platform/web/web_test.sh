#!/usr/bin/env bash
# Tests the web page (build/web, from tools/web_build.sh) in Debian's headless Chromium, driven
# from Node.js with puppeteer-core (installed into node_modules beside this script by npm ci; it
# uses the system's browser and downloads none). Prints PASS, FAIL or SKIP for each check; under
# CI=true a missing ROM, program or browser is a failure.
# Usage: tests/platform/web/web_test.sh
# Environment: TOLLVANE_WEB_BUILD, TOLLVANE_SHARED_DIR, CHROMIUM (see web_test.mjs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
# Reinstall only when the lock file changed since the last install.
if [[ ! -f node_modules/.package-lock.json ]] || ! cmp -s package-lock.json node_modules/.tollvane-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.tollvane-lock
fi
exec node web_test.mjs
