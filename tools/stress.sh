#!/usr/bin/env bash
# The churn and storm runs at full size (the test suite runs them smaller):
#   bash tools/stress.sh [churn [CYCLES] [SEED] | storm [COUNT] [SEED]]
# With no argument: 10^4 churn cycles, then 10^6 notifications.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
run=("$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorstress.exe")
export VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-3600}

bash "$root/tools/build.sh" >/dev/null
if [ $# -gt 0 ]; then
    exec "${run[@]}" "$@"
fi
"${run[@]}" churn 10000
"${run[@]}" storm 1000000
