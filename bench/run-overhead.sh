#!/usr/bin/env bash
# What tools/run.sh costs on top of the console itself, warm (the build up to date, the Wine server
# running): the best of five runs of each, the page examples/live-view.js. Target: under 1 s.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
wine_run=("$root/cmake/wine-run.sh" --build-dir "$build")

best() {
    local fastest=
    for _ in 1 2 3 4 5; do
        local start end took
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 </dev/null
        end=$(date +%s%N)
        took=$(((end - start) / 1000000))
        if [ -z "$fastest" ] || [ "$took" -lt "$fastest" ]; then fastest=$took; fi
    done
    echo "$fastest"
}

"${wine_run[@]}" --start-server
bash "$root/tools/run.sh" examples/live-view.js --quiet >/dev/null 2>&1 </dev/null  # warm
script=$(best bash "$root/tools/run.sh" examples/live-view.js --quiet)
direct=$(best "${wine_run[@]}" --attached "$build/bin/vantorhost.exe" "$root/examples/live-view.js" --quiet)
overhead=$((script - direct))
echo "run.sh: ${script} ms, the console alone: ${direct} ms, run.sh adds ${overhead} ms (target: under 1000 ms)"
[ "$overhead" -lt 1000 ]
