#!/usr/bin/env bash
# The program's cost left alone, idle and with a running timer, for one build or several alternated round by round
# (see timer_cost.mjs): bench/web_scale.sh running timer_cost.mjs. Argument 1: the program (default
# build/default/app/tesmo); TESMO_BENCH_BINARIES="before=/path/tesmo,after=/path/tesmo" compares builds in one run.
# Pin it away from busy cores for figures that compare (taskset -c 11-14 bench/timer_cost.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
TESMO_BENCH_SCRIPT=timer_cost.mjs exec "$here/web_scale.sh" "$@"
