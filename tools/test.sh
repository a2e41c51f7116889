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

cd "$build"
set +e
ctest --output-on-failure -j"$(nproc)"
status=$?
set -e
exit $status
