#!/usr/bin/env bash
# Builds everything and runs all tests under Wine; exits with ctest's code.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
wine_run=("$root/cmake/wine-run.sh" --build-dir "$build")

bash "$root/tools/build.sh"

# One server for the whole run spares each test its start-up; it is stopped however the run ends.
# The installer tests' prefix of their own starts its server on first use.
"${wine_run[@]}" --start-server
trap '"${wine_run[@]}" --stop-server; "${wine_run[@]}" --prefix installer --stop-server' EXIT
# The tests pair pages of origins of their own with the prefix's user, who may hold 256 pairings:
# every run starts with none.
"${wine_run[@]}" reg delete 'HKCU\Software\vantorplug\Pairings' /f >/dev/null 2>&1 || true

cd "$build"
set +e
ctest --output-on-failure -j"$(nproc)"
status=$?
set -e
exit $status
