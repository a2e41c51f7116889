#!/usr/bin/env bash
# Random page traffic through the test host: bash tools/fuzz.sh [CALLS] [SEED]
# (default 1000000 calls, seed 1). A failure prints its seed, its step and the
# steps that led there; the same CALLS and SEED run the same traffic again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
calls=${1:-1000000}
seed=${2:-1}

bash "$root/tools/build.sh" >/dev/null
VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-7200} \
    exec "$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorstress.exe" fuzz "$calls" "$seed"
