#!/usr/bin/env bash
# The long runs at full size (the test suite runs them smaller):
#   bash tools/stress.sh [churn [CYCLES] [SEED] | storm [COUNT] [SEED] | reload [CYCLES] | sole [CYCLES] | attacks | log-flood [COUNT]]
#   reload:  each of our DLLs loaded and unloaded CYCLES times in one process (standin_reload_test)
#   sole:    CYCLES embed/destroy cycles of a sole instance through the companion (sole-instance.test.mjs)
#   attacks: the attacks on the companion's network at full size (tests/web/attacks.mjs)
#   log-flood: 10^5 plain HTTP requests from 8 sockets at a time (tests/web/log-flood.mjs): every
#            refusal counted, two lines a second at most, the proven connection's line kept in security.log
#   wall:    a compressed day of an operator's wall (tests/web/wall-stress.mjs): 4 pages x 4
#            instances, 10^6 events, 10^5 calls, 200 crashes of a page's plug-in process and 200
#            reconnections; no event lost on a page whose process did not crash, the front's private
#            memory after the warm-up within 1 MiB
# With no argument: 10^4 churn cycles, 10^6 notifications, 10^5 reloads of each DLL (the suite runs
# 10^4), 10^4 sole instances, the attacks, the log flood, then the wall.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
run=("$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorstress.exe")
export VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-3600}
attacks=(env VANTOR_BUILD_DIR="$build" node "$root/tests/web/attacks.mjs")
wall=(env VANTOR_BUILD_DIR="$build" node "$root/tests/web/wall-stress.mjs")
log_flood=(env VANTOR_BUILD_DIR="$build" node "$root/tests/web/log-flood.mjs")

reload() {
    VANTOR_RELOAD_CYCLES=${1:-100000} "$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/standin_reload_test.exe"
}

sole() {
    (cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" VANTOR_SOLE_CYCLES=${1:-10000} node --test sole-instance.test.mjs)
}

bash "$root/tools/build.sh" >/dev/null
case "${1-}" in
    reload) shift; reload "$@"; exit ;;
    sole) shift; sole "$@"; exit ;;
    attacks) exec "${attacks[@]}" ;;
    log-flood) shift; exec "${log_flood[@]}" "${1:-100000}" ;;
    wall) exec "${wall[@]}" ;;
    ?*) exec "${run[@]}" "$@" ;;
esac
"${run[@]}" churn 10000
"${run[@]}" storm 1000000
reload 100000
sole 10000
"${attacks[@]}"
"${log_flood[@]}" 100000
"${wall[@]}"
