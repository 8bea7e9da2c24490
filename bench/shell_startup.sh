#!/usr/bin/env bash
# Start-up time, memory and idle cost of the real program under Xvfb (see shell_startup.mjs). Needs a built
# program (build/default/app/tesmo, with build/default/bench/tray_ready_watcher and seed_heavy_database beside it)
# and the end-to-end test tools (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox, xdotool, xmessage).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/default/app/tesmo}")"
. "$here/real_program_session.sh"
bench_session_enter "$0" "$binary"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
bench_session_start
trap 'kill $driver $wm 2>/dev/null || true' EXIT
bench_dir="$(dirname "$binary")/../bench"
export TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_TRAY_WATCHER="${TESMO_TRAY_WATCHER:-$bench_dir/tray_ready_watcher}"
export TESMO_BENCH_SEEDER="${TESMO_BENCH_SEEDER:-$bench_dir/seed_heavy_database}"
node "$here/shell_startup.mjs"
