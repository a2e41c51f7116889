#!/usr/bin/env bash
# Builds, then runs the benchmark under Wine: what a script call and a
# notification cost in the module, side by side with a string-keyed
# dispatcher, direct calls and a bare window procedure, with the targets.
# Exits 1 when a target is missed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/build.sh" >/dev/null
VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-900} \
    exec "$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorbench.exe" "$@"
