#!/usr/bin/env bash
# Hover to visible preview of the island in the real program under Xvfb and openbox, without a compositor (see
# island_peek.mjs). Needs a built program (default build/default/app/tesmo) and the end-to-end test tools
# (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox, xdotool, a C compiler with the X11 headers).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/default/app/tesmo}")"
if [ -z "${TESMO_BENCH_INNER:-}" ]; then
  e2e="$here/../tests/e2e"
  if [ ! -f "$e2e/node_modules/.package-lock.json" ] || [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
    (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
  export TESMO_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$binary"
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 LANGUAGE=en_US LANG=C.UTF-8
data_dir="$(mktemp -d)"
probe="$(mktemp -d)/island_peek_probe"
cc -O2 -o "$probe" "$here/island_peek_probe.c" -lX11
openbox >/dev/null 2>&1 &
wm=$!
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
WebKitWebDriver --port="$port" >/dev/null 2>&1 &
driver=$!
trap 'kill $driver $wm 2>/dev/null || true; rm -rf "$data_dir" "$(dirname "$probe")"' EXIT
for _ in $(seq 50); do
  node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/status" && break
  sleep 0.1
done
export TESMO_WEBDRIVER_URL="http://127.0.0.1:$port" TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_DATA_DIR="$data_dir" TESMO_PEEK_PROBE="$probe"
node "$here/island_peek.mjs"
