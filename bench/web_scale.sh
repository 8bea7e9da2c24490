#!/usr/bin/env bash
# The web application at scale in the real program under Xvfb (see web_scale.mjs). Needs a built program
# (build/default/app/tesmo, with build/default/bench/make_bench_database beside it) and the end-to-end test tools
# (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox, xdotool). TESMO_BENCH_SIZES picks the task counts
# (default 0,1000,5000,20000; 0 is an empty database), TESMO_BENCH_IDLE_SEC the idle minute's length,
# TESMO_BENCH_SMAPS_DIR a folder that keeps every process's smaps at each memory reading.
# TESMO_BENCH_SCRIPT=web_pages.mjs runs the settings sheet and footprint page timings instead (web_pages.mjs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/default/app/tesmo}")"
. "$here/real_program_session.sh"
bench_session_enter "$0" "$binary"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 LANGUAGE=en_US LANG=C.UTF-8
bench_session_start
trap 'kill $driver $wm 2>/dev/null || true' EXIT
export TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_DB_GENERATOR="${TESMO_DB_GENERATOR:-$(dirname "$binary")/../bench/make_bench_database}"
node "$here/${TESMO_BENCH_SCRIPT:-web_scale.mjs}"
