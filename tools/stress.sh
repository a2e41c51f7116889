#!/usr/bin/env bash
# The churn and storm runs and the attacks on the companion's network at full size (the test suite
# runs them smaller):
#   bash tools/stress.sh [churn [CYCLES] [SEED] | storm [COUNT] [SEED] | attacks]
# With no argument: 10^4 churn cycles, 10^6 notifications, then the attacks (tests/web/attacks.mjs).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
run=("$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorstress.exe")
export VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-3600}

attacks=(env VANTOR_BUILD_DIR="$build" node "$root/tests/web/attacks.mjs")

bash "$root/tools/build.sh" >/dev/null
if [ "${1:-}" = attacks ]; then
    exec "${attacks[@]}"
fi
if [ $# -gt 0 ]; then
    exec "${run[@]}" "$@"
fi
"${run[@]}" churn 10000
"${run[@]}" storm 1000000
"${attacks[@]}"
