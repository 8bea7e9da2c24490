#!/usr/bin/env bash
# The whole program's idle CPU per state under Xvfb and openbox (see idle_cpu.mjs): bench/web_scale.sh running
# idle_cpu.mjs. Argument 1: the program (default build/default/app/tesmo). TESMO_BENCH_IDLE_SEC sets each state's
# length (default 30), TESMO_BENCH_STATES picks states by name.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
TESMO_BENCH_SCRIPT=idle_cpu.mjs exec "$here/web_scale.sh" "$@"
