#!/usr/bin/env bash
# Builds everything, then runs the host program under Wine; arguments go to the program.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/build.sh"
VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-600} \
    exec "$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorhost.exe" "$@"
