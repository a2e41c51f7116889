#!/usr/bin/env bash
# Builds everything, then runs the benchmarks and exits non-zero when a target is missed:
# - the module under Wine: what a script call and a notification cost, side by side with a
#   string-keyed dispatcher, direct calls and a bare window procedure;
# - the companion from a page in headless Chromium: a method call's round trip (acknowledge row,
#   numeric row) on the page's proven, sealed connection, at most 1.5x ping in the same run, and
#   events per second pushed to a listener.
#     VANTOR_BENCH_ROUNDS (default 300)    batches of 10 round trips of each kind
#     VANTOR_BENCH_EVENTS (default 50000)  events pushed
# - the proof a paired page's connect() runs (tests/web/trust-bench.mjs): the key read, the
#   challenge, both proofs and the frame keys up to the sealed ready frame take at most 4x a bare
#   connect (the WebSocket handshake alone), medians of interleaved connects 250 ms apart; and a
#   new page's connect() that pairs by the code (the time the bench takes to read the code is left out: the key exchange,
#   the pairing kept, then the proof up to the sealed session) at most 2x what pairing took before
#   the code (10.65x a bare connect then, so at most 21.3x).
#     VANTOR_BENCH_CONNECTS (default 40)   connects of each kind
# - the companion under a flood: VANTOR_BENCH_FLOODERS (default 63, all the connections the
#   companion admits beside the page) send 256 calls each, and one page's call in the middle of it
#   is served after at most one request per flooder, within 500 ms.
# - the companion over an operator's week (tests/web/lifetime-bench.mjs, about 7 minutes): 10^5
#   embed/destroy cycles and 10^4 pages that connect, embed, listen and go leave its private memory
#   within 1 MiB of where a warm-up of 1,000 cycles left it; a sole instance's cycle, which loads
#   and unloads the analysis library, adds at most 512 bytes.
#     VANTOR_BENCH_EMBEDS, VANTOR_BENCH_CONNECTIONS, VANTOR_BENCH_SOLE  other counts
# - pictures drawn into a page in Chromium (tests/web/picture-bench.mjs): 1 and 4 instances at
#   640 x 360 and 25 fps draw at least 0.95 of the frames asked per instance, a median of at most 2
#   frame intervals from capture to draw, at most 15 ms of the companion's CPU per frame.
# - a picture and a pointer while the same page calls back to back (tests/web/input-lane-bench.mjs):
#   one instance at 640 x 360 and 25 fps drawn as frames arrive, and a pointer move 20 times a
#   second, with no call, with 8 calls always waiting, and with 4 requests of 20 ms always waiting:
#   at least 0.95 of the frames asked drawn a second, a median of at most one frame interval from
#   capture to draw, a move answered within a median of 50 ms and 90% within 60 ms.
#     VANTOR_BENCH_LANE_SECONDS (default 5)  seconds measured for each load
# - tools/run.sh warm: what it adds to the console's own run time, under 1 s (bench/run-overhead.sh).
# - the plug-in processes (tests/web/workers-bench.mjs, medians of VANTOR_BENCH_REPEATS=5 interleaved
#   runs): 16 pages calling at once make at least 4x one page's calls per second, 4 pages receiving
#   events at once at least 2.5x one page's events per second, and a new page's first embed (its
#   process started ahead) takes at most 3x the first embed of the single-process companion, which
#   loaded the analysis library (measured as an embed of a sole instance in a running process).
# Arguments go to the module's benchmark program.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/build.sh" >&2
status=0
VANTOR_WINE_TIMEOUT=${VANTOR_WINE_TIMEOUT:-900} \
    "$root/cmake/wine-run.sh" --build-dir "$build" "$build/bin/vantorbench.exe" "$@" || status=1

"$root/cmake/wine-run.sh" --build-dir "$build" --prepare
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node bench.mjs) || status=1
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node trust-bench.mjs) || status=1
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node bench-fairness.mjs) || status=1
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node picture-bench.mjs) || status=1
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node input-lane-bench.mjs) || status=1
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node lifetime-bench.mjs) || status=1
bash "$root/bench/run-overhead.sh" || status=1
(cd "$root/tests/web" && VANTOR_BUILD_DIR="$build" node workers-bench.mjs) || status=1
exit $status
