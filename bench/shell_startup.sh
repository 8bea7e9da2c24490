#!/usr/bin/env bash
# Start-up time and memory of the real program under Xvfb (see shell_startup.mjs). Needs a built program
# (build/default/app/tesmo, with build/default/bench/tray_ready_watcher beside it) and the end-to-end test tools (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/default/app/tesmo}")"
if [ -z "${TESMO_BENCH_INNER:-}" ]; then
  (cd "$here/../tests/e2e" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  export TESMO_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$binary"
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
openbox >/dev/null 2>&1 &
wm=$!
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
WebKitWebDriver --port="$port" >/dev/null 2>&1 &
driver=$!
trap 'kill $driver $wm 2>/dev/null || true' EXIT
sleep 0.5
export TESMO_WEBDRIVER_URL="http://127.0.0.1:$port" TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_TRAY_WATCHER="${TESMO_TRAY_WATCHER:-$(dirname "$binary")/../bench/tray_ready_watcher}"
node "$here/shell_startup.mjs"
