#!/usr/bin/env bash
# Runs the whole test suite once with Wine's heap checking (WINEDEBUG=warn+heap)
# and fails when a test fails or Wine reports anything about the heap.
# The full log is build/heapcheck.log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
wine_run=("$root/cmake/wine-run.sh" --build-dir "$build")
log="$build/heapcheck.log"

bash "$root/tools/build.sh" >/dev/null
export VANTOR_WINEDEBUG=warn+heap
"${wine_run[@]}" --start-server
trap '"${wine_run[@]}" --stop-server' EXIT
# The tests pair pages of origins of their own with the prefix's user, who may hold 256 pairings:
# every run starts with none.
"${wine_run[@]}" reg delete 'HKCU\Software\vantorplug\Pairings' /f >/dev/null 2>&1 || true

cd "$build"
set +e
ctest -V -j"$(nproc)" >"$log" 2>&1
status=$?
set -e
tail -n 3 "$log"
reports=$(grep -E '(err|warn|fixme):heap' "$log" || true)
count=$(printf '%s' "$reports" | grep -c . || true)
echo "heapcheck: $count heap reports (log: $log)"
if [ "$count" -ne 0 ]; then
    printf '%s\n' "$reports" | sort | uniq -c | sort -rn | head -n 20
    exit 1
fi
exit $status
