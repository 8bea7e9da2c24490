#!/usr/bin/env bash
# Start-up time, memory and idle cost of the real program under Xvfb (see shell_startup.mjs). Needs a built
# program (build/default/app/tesmo, with build/default/bench/tray_ready_watcher and seed_heavy_database beside it)
# and the end-to-end test tools (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox, xdotool, xmessage).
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
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
openbox >/dev/null 2>&1 &
wm=$!
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
WebKitWebDriver --port="$port" >/dev/null 2>&1 &
driver=$!
trap 'kill $driver $wm 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/status" && break
  sleep 0.1
done
bench_dir="$(dirname "$binary")/../bench"
export TESMO_WEBDRIVER_URL="http://127.0.0.1:$port" TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_TRAY_WATCHER="${TESMO_TRAY_WATCHER:-$bench_dir/tray_ready_watcher}"
export TESMO_BENCH_SEEDER="${TESMO_BENCH_SEEDER:-$bench_dir/seed_heavy_database}"
node "$here/shell_startup.mjs"
