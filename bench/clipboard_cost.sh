#!/usr/bin/env bash
# What the clipboard history costs in the real program under Xvfb and openbox (see clipboard_cost.mjs): idle CPU
# and wake-ups with history on, copy → in history for a text and a 4 MiB PNG (xclip), memory growth over 300
# distinct copies. bench/web_scale.sh running clipboard_cost.mjs, whose CPU figures are bench/cpu_sample.mjs. Argument 1: the program (default
# build/default/app/tesmo).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
TESMO_BENCH_SCRIPT=clipboard_cost.mjs exec "$here/web_scale.sh" "$@"
