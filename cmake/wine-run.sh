#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix: headless, bounded in time,
# with the program's output captured in files and printed after it ends.
#
#   wine-run.sh [--build-dir DIR] [--prefix NAME] PROGRAM [ARGS...]   run PROGRAM (the emulator)
#   wine-run.sh [--build-dir DIR] [--prefix NAME] --attached PROGRAM [ARGS...]
#                                       run PROGRAM on this terminal: standard input and output
#                                       are its own, no time limit
#   wine-run.sh [--build-dir DIR] [--prefix NAME] --prepare           create the prefix if missing
#   wine-run.sh [--build-dir DIR] [--prefix NAME] --start-server      ... and keep a wineserver running
#   wine-run.sh [--build-dir DIR] [--prefix NAME] --stop-server       stop its wineserver and programs
#
# --prefix NAME: a prefix of its own (build/wineprefix-NAME) with its own server, for tests that
# change the machine (installing, registry keys) and must not be seen by the tests beside them.
#
# VANTOR_WINE_TIMEOUT: seconds a program may run (default 60).
# VANTOR_BUILD_DIR:    build tree when --build-dir is not given (default: build/ beside cmake/).
# VANTOR_WINEDEBUG:    Wine's debug channels for the program (default -all; e.g. warn+heap checks the heap).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${VANTOR_BUILD_DIR:-$here/../build}
if [ "${1-}" = --build-dir ]; then
    build_dir=$2
    shift 2
fi
prefix_name=wineprefix
if [ "${1-}" = --prefix ]; then
    prefix_name=wineprefix-$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: wine-run.sh [--build-dir DIR] [--prefix NAME] [--attached] PROGRAM [ARGS...] | --prepare | --start-server | --stop-server" >&2
    exit 2
fi
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

# Every wine and wineserver call on the prefix sees exactly this environment; any difference
# would start a second server.
export WINEPREFIX="$build_dir/$prefix_name"
export WINEARCH=win32
export TMPDIR="$build_dir/tmp"
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=${VANTOR_WINEDEBUG:--all}
# Nothing is shown and nothing of the user's own home is linked into the prefix.
export HOME="$build_dir/home"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$TMPDIR" "$HOME"

ready_mark="$WINEPREFIX/.vantor-prefix-ready"

create_prefix() {
    # A half-made prefix from an interrupted run is thrown away and made again.
    timeout -k 2 20 wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
    timeout -k 5 180 wineboot --init &&
    timeout -k 5 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
    timeout -k 5 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
    # Until this session's server ends, new programs would still get the old graphics driver.
    timeout -k 5 60 wineserver -w
}

prepare_prefix() {
    [ -e "$ready_mark" ] && return 0
    local lock="$WINEPREFIX.lock" log="$WINEPREFIX-setup.log"
    # Parallel tests on a fresh tree: the first one makes the prefix, the others wait for it.
    exec 9>"$lock"
    if ! flock -w 600 9; then
        echo "wine-run: timed out waiting for $lock" >&2
        return 1
    fi
    if [ ! -e "$ready_mark" ]; then
        if ! create_prefix >"$log" 2>&1 </dev/null; then
            cat "$log" >&2
            echo "wine-run: creating the Wine prefix $WINEPREFIX failed (log: $log)" >&2
            exec 9>&-
            return 1
        fi
        touch "$ready_mark"
    fi
    exec 9>&-
}

run_program() {
    prepare_prefix || exit 1
    local limit=${VANTOR_WINE_TIMEOUT:-60}
    local work
    work=$(mktemp -d "$TMPDIR/run.XXXXXX") || exit 1
    trap 'rm -rf "$work"' EXIT
    local rc attempt
    for attempt in 1 2 3; do
        # Wine's helper processes inherit the standard handles and outlive the program; handing
        # them our own stdout would keep whoever reads it waiting.
        timeout -k 2 "$limit" wine "$@" >"$work/out" 2>"$work/err" </dev/null
        rc=$?
        # Under parallel load this Wine now and then dies from SIGSEGV in its own Unix-side exit,
        # after the program has finished (no Windows exception is raised; a fault in the program
        # itself is reported as one and ends with another code). Such a run is made again; a
        # program that really crashes does so every time and still fails.
        [ $rc -eq 139 ] || break
        echo "wine-run: Wine itself died from SIGSEGV (attempt $attempt); running $1 again" >>"$work/retries"
    done
    [ -f "$work/retries" ] && cat "$work/retries" >&2
    cat "$work/out"
    cat "$work/err" >&2
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
        echo "wine-run: $1 did not finish within ${limit}s and was stopped" >&2
    fi
    exit $rc
}

case "$1" in
    --attached)
        shift
        prepare_prefix || exit 1
        # For people at a terminal (a prompt, a page on standard input): Wine's helper processes
        # may hold a pipe on standard output open for a few seconds after the program ends.
        exec wine "$@"
        ;;
    --prepare)
        prepare_prefix
        ;;
    --start-server)
        prepare_prefix || exit 1
        # Fails harmlessly when a server is already up.
        wineserver -p >/dev/null 2>&1 </dev/null
        exit 0
        ;;
    --stop-server)
        [ -d "$WINEPREFIX" ] || exit 0
        timeout -k 2 20 wineserver -k >/dev/null 2>&1 </dev/null
        exit 0
        ;;
    *)
        run_program "$@"
        ;;
esac
