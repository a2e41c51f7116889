#!/usr/bin/env bash
# The long runs at full size (the test suite runs them smaller):
#   bash tools/stress.sh [churn [CYCLES] [SEED] | storm [COUNT] [SEED] | reload [CYCLES] | sole [CYCLES]]
#   reload: each of our DLLs loaded and unloaded CYCLES times in one process (standin_reload_test)
#   sole:   CYCLES embed/destroy cycles of a sole instance through the companion (sole-instance.test.mjs)
# With no argument: 10^4 churn cycles, 10^6 notifications, 10^4 reloads of each DLL, 10^4 sole
# instances.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
run=("$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorstress.exe")
export VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-3600}

reload() {
    VANTOR_RELOAD_CYCLES=${1:-10000} "$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/standin_reload_test.exe"
}

sole() {
    (cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" VANTOR_SOLE_CYCLES=${1:-10000} node --test sole-instance.test.mjs)
}

bash "$root/tools/build.sh" >/dev/null
case "${1-}" in
    reload) shift; reload "$@"; exit ;;
    sole) shift; sole "$@"; exit ;;
    ?*) exec "${run[@]}" "$@" ;;
esac
"${run[@]}" churn 10000
"${run[@]}" storm 1000000
reload 10000
sole 10000
