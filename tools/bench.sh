#!/usr/bin/env bash
# Builds everything, then benchmarks the companion from a page in headless Chromium: a method
# call's round trip (acknowledge row, numeric row) against ping in the same run, and events per
# second pushed to a listener. Exits non-zero when a target is missed.
#
#   VANTOR_BENCH_ROUNDS (default 300)    batches of 10 round trips of each kind
#   VANTOR_BENCH_EVENTS (default 50000)  events pushed
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/tools/build.sh" >&2
"$root/cmake/wine-run.sh" --build-dir "$root/build" --prepare
cd "$root/tests/web"
VANTOR_BUILD_DIR="$root/build" node bench.mjs
