#!/usr/bin/env bash
# The web application at scale in the real program under Xvfb (see web_scale.mjs). Needs a built program
# (build/default/app/tesmo, with build/default/bench/make_bench_database beside it) and the end-to-end test tools
# (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox, xdotool). TESMO_BENCH_SIZES picks the task counts
# (default 0,1000,5000,20000; 0 is an empty database), TESMO_BENCH_IDLE_SEC the idle minute's length.
# TESMO_BENCH_SCRIPT=web_pages.mjs runs the settings sheet and footprint page timings instead (web_pages.mjs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/default/app/tesmo}")"
if [ -z "${TESMO_BENCH_INNER:-}" ]; then
  # The client is installed once, and again only when the lock file is newer than the copy npm keeps of the
  # lock file it installed from.
  e2e="$here/../tests/e2e"
  if [ ! -f "$e2e/node_modules/.package-lock.json" ] || [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
    (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
  export TESMO_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$binary"
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 LANGUAGE=en_US LANG=C.UTF-8
openbox >/dev/null 2>&1 &
wm=$!
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
WebKitWebDriver --port="$port" >/dev/null 2>&1 &
driver=$!
trap 'kill $driver $wm 2>/dev/null || true' EXIT
sleep 0.5
export TESMO_WEBDRIVER_URL="http://127.0.0.1:$port" TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_DB_GENERATOR="${TESMO_DB_GENERATOR:-$(dirname "$binary")/../bench/make_bench_database}"
node "$here/${TESMO_BENCH_SCRIPT:-web_scale.mjs}"
