#!/usr/bin/env bash
# Builds what the page console needs (the host program, the module and the stand-ins), then runs
# the console under Wine on this terminal; arguments go to it:
#
#   bash tools/run.sh [--verbose] [PAGE.js | -] [--device FILE] [--quiet] [--journal] [--interactive]
#
# With no page it runs examples/live-view.js against examples/devices/demo.json; --interactive
# gives the prompt instead, and "-" reads the page from standard input. With --serve it is the
# companion for current browsers instead:
#
#   bash tools/run.sh --serve [--port N] [--allow-origin ORIGIN]... [--device FILE]
#
# The build says nothing unless it fails (then its whole output is shown) or --verbose is given.
# Lines end as this system's terminal ends them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

verbose=0
arguments=()
for argument in "$@"; do
    if [ "$argument" = --verbose ]; then verbose=1; else arguments+=("$argument"); fi
done

build_console() {
    # A configured tree is brought up to date by the build itself (it configures again when a
    # CMake file changed); only a new one needs the tools checked and the tree configured.
    if [ -f "$build/CMakeCache.txt" ]; then
        cmake --build "$build" --target vantorhost -j"$(nproc)"
    else
        bash "$root/tools/build.sh" vantorhost
    fi
}
if [ $verbose -eq 1 ]; then
    build_console >&2
else
    mkdir -p "$build"
    log="$build/run-build.log"
    if ! build_console >"$log" 2>&1; then
        cat "$log" >&2
        echo "run.sh: the build failed (its output above, also in $log)" >&2
        exit 1
    fi
fi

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
    arguments=("$root/examples/live-view.js" "${arguments[@]+"${arguments[@]}"}")
fi
export VANTORHOST_LINE_ENDS=lf
exec "$root/cmake/wine-run.sh" --build-dir "$build" --attached "$build/bin/vantorhost.exe" "${arguments[@]}"
