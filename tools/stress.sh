#!/usr/bin/env bash
# The long runs at full size (the test suite runs them smaller):
#   bash tools/stress.sh [churn [CYCLES] [SEED] | storm [COUNT] [SEED] | reload [CYCLES] | sole [CYCLES] | attacks]
#   reload:  each of our DLLs loaded and unloaded CYCLES times in one process (standin_reload_test)
#   sole:    CYCLES embed/destroy cycles of a sole instance through the companion (sole-instance.test.mjs)
#   attacks: the attacks on the companion's network at full size (tests/web/attacks.mjs)
# With no argument: 10^4 churn cycles, 10^6 notifications, 10^4 reloads of each DLL, 10^4 sole
# instances, then the attacks.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
run=("$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorstress.exe")
export VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-3600}

# The long runs at full size (the test suite runs them smaller):
#   bash tools/stress.sh [churn [CYCLES] [SEED] | storm [COUNT] [SEED] | reload [CYCLES] | sole [CYCLES] | attacks]
#   reload:  each of our DLLs loaded and unloaded CYCLES times in one process (standin_reload_test)
#   sole:    CYCLES embed/destroy cycles of a sole instance through the companion (sole-instance.test.mjs)
#   attacks: the attacks on the companion's network at full size (tests/web/attacks.mjs)
# With no argument: 10^4 churn cycles, 10^6 notifications, 10^4 reloads of each DLL, 10^4 sole
# instances, then the attacks.
