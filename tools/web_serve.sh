#!/usr/bin/env bash
# Serves the web page (build/web, from tools/web_build.sh) on http://127.0.0.1:PORT/ for a look
# in a browser. Only this machine can reach it.
# Usage: tools/web_serve.sh [PORT]   (default 8000)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8000}"
[[ -f "$here/build/web/tollvane.wasm" ]] || { echo "web_serve: run tools/web_build.sh first" >&2; exit 1; }
echo "web_serve: http://127.0.0.1:$port/"
cd "$here/build/web"
# Browsers compile WebAssembly while it downloads only when it comes as application/wasm.
exec python3 -c '
import http.server, sys
handler = http.server.SimpleHTTPRequestHandler
handler.extensions_map[".wasm"] = "application/wasm"
handler.extensions_map[".js"] = "text/javascript"
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
' "$port"
