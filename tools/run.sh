#!/usr/bin/env bash
# Builds everything, then runs the page console under Wine on this terminal; arguments go to it:
#
#   bash tools/run.sh [PAGE.js | -] [--device FILE] [--quiet] [--journal] [--interactive]
#
# With no page it runs examples/live-view.js against examples/devices/demo.json; --interactive
# gives the prompt instead, and "-" reads the page from standard input. With --serve it is the
# companion for current browsers instead:
#
#   bash tools/run.sh --serve [--port N] [--allow-origin ORIGIN]... [--device FILE]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/build.sh" >&2

arguments=("$@")
page_given=0
for ((i = 0; i < ${#arguments[@]}; i++)); do
    case "${arguments[i]}" in
        --device) i=$((i + 1)) ;;
        --interactive | --serve) page_given=1 ;;
        -) page_given=1 ;;
        -*) ;;
        *) page_given=1 ;;
    esac
done
# The console itself gives a prompt when it has no page and a terminal; this script means the demo.
if [ $page_given -eq 0 ]; then
    arguments=("$root/examples/live-view.js" "${arguments[@]}")
fi
exec "$root/cmake/wine-run.sh" --build-dir "$build" --attached "$build/bin/vantorhost.exe" "${arguments[@]}"
