#!/usr/bin/env bash
# Hover to visible preview of the island in the real program under Xvfb and openbox, without a compositor (see
# island_peek.mjs). Needs a built program (default build/default/app/tesmo) and the end-to-end test tools
# (tests/e2e: selenium-webdriver, WebKitWebDriver, openbox, xdotool, a C compiler with the X11 headers).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:-$here/../build/default/app/tesmo}")"
. "$here/real_program_session.sh"
bench_session_enter "$0" "$binary"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 LANGUAGE=en_US LANG=C.UTF-8
data_dir="$(mktemp -d)"
probe="$(mktemp -d)/island_peek_probe"
cc -O2 -o "$probe" "$here/island_peek_probe.c" -lX11
bench_session_start
trap 'kill $driver $wm 2>/dev/null || true; rm -rf "$data_dir" "$(dirname "$probe")"' EXIT
export TESMO_BINARY="$binary" TESMO_E2E_DIR="$here/../tests/e2e"
export TESMO_DATA_DIR="$data_dir" TESMO_PEEK_PROBE="$probe"
node "$here/island_peek.mjs"
