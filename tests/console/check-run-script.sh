#!/usr/bin/env bash
# tools/run.sh as a developer runs it, with its build up to date: the page's own lines come first
# (nothing of the build is shown), every line ends in LF alone, and --verbose shows the build.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
report() {
    echo "check-run-script: $*" >&2
    failed=1
}

timeout -k 2 120 bash "$root/tools/run.sh" examples/live-view.js --quiet >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code -eq 0 ] || report "exit code $code, wanted 0"
first=$(head -n 1 "$work/out")
wanted=$(grep -m 1 -o 'console.log("[^"]*")' "$root/examples/live-view.js" | sed 's/console.log("\(.*\)")/\1/')
[ "$first" = "$wanted" ] || report "the first line is '$first', wanted the page's first line '$wanted'"
if grep -q $'\r' "$work/out" "$work/err"; then report "a line ends in CR LF"; fi
if grep -qE 'Built target|Building|Scanning' "$work/out" "$work/err"; then report "the build's progress was shown"; fi

timeout -k 2 120 bash "$root/tools/run.sh" --verbose examples/live-view.js --quiet >"$work/out" 2>"$work/err" </dev/null
grep -q 'Built target vantorhost' "$work/err" || report "--verbose did not show the build"
grep -qx -- "$wanted" "$work/out" || report "--verbose: the page did not run"

if [ $failed -ne 0 ]; then
    echo "---- standard output" >&2; cat "$work/out" >&2
    echo "---- standard error" >&2; cat "$work/err" >&2
fi
exit $failed
