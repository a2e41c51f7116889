#!/usr/bin/env bash
# Runs the page console under Wine and checks what it did:
#
#   check-run.sh [--exit N] [--stdout FILE] [--contains TEXT]... [--stderr TEXT]... [--absent TEXT]...
#                [--stdin FILE] [--alone] -- PROGRAM [ARGS...]
#
#   --exit N       the exit code wanted (default 0)
#   --stdout FILE  standard output must equal FILE line by line
#   --contains TEXT  standard output must hold TEXT (a fixed string)
#   --stderr TEXT  standard error must hold TEXT
#   --absent TEXT  neither output may hold TEXT (a password, say)
#   --stdin FILE   standard input comes from FILE (the program then runs attached)
#   --alone        run a copy of PROGRAM in a folder of its own, with nothing beside it
#   --beside FILE  with --alone: a copy of FILE beside it too (repeatable)
#
# WINE_RUN names the Wine wrapper and BUILD_DIR the build tree.
set -u

want_exit=0 stdout_file= stdin_file= alone=0
stdout_texts=() stderr_texts=() absent_texts=() beside_files=()
while [ $# -gt 0 ]; do
    case "$1" in
        --exit) want_exit=$2; shift 2 ;;
        --stdout) stdout_file=$2; shift 2 ;;
        --contains) stdout_texts+=("$2"); shift 2 ;;
        --stderr) stderr_texts+=("$2"); shift 2 ;;
        --absent) absent_texts+=("$2"); shift 2 ;;
        --stdin) stdin_file=$2; shift 2 ;;
        --alone) alone=1; shift ;;
        --beside) beside_files+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) echo "check-run: unknown option $1" >&2; exit 2 ;;
    esac
done
program=$1
shift

work=$(mktemp -d "${BUILD_DIR}/tmp/console-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ $alone -eq 1 ]; then
    mkdir "$work/alone"
    cp "$program" "$work/alone/"
    for file in "${beside_files[@]+"${beside_files[@]}"}"; do cp "$file" "$work/alone/"; done
    program="$work/alone/$(basename "$program")"
fi

if [ -n "$stdin_file" ]; then
    timeout -k 2 "${VANTOR_WINE_TIMEOUT:-30}" "$WINE_RUN" --build-dir "$BUILD_DIR" --attached "$program" "$@" \
        <"$stdin_file" >"$work/out" 2>"$work/err"
else
    "$WINE_RUN" --build-dir "$BUILD_DIR" "$program" "$@" >"$work/out" 2>"$work/err"
fi
code=$?
tr -d '\r' <"$work/out" >"$work/stdout"
tr -d '\r' <"$work/err" >"$work/stderr"

failed=0
report() {
    echo "check-run: $*" >&2
    failed=1
}
[ "$code" -eq "$want_exit" ] || report "exit code $code, wanted $want_exit"
if [ -n "$stdout_file" ] && ! diff -u "$stdout_file" "$work/stdout" >"$work/diff"; then
    report "standard output differs from $stdout_file:"
    cat "$work/diff" >&2
fi
for text in "${stdout_texts[@]+"${stdout_texts[@]}"}"; do
    grep -qF -- "$text" "$work/stdout" || report "standard output lacks: $text"
done
for text in "${stderr_texts[@]+"${stderr_texts[@]}"}"; do
    grep -qF -- "$text" "$work/stderr" || report "standard error lacks: $text"
done
for text in "${absent_texts[@]+"${absent_texts[@]}"}"; do
    if grep -qF -- "$text" "$work/stdout" "$work/stderr"; then report "the output shows: $text"; fi
done
if [ $failed -ne 0 ]; then
    echo "---- standard output" >&2
    cat "$work/stdout" >&2
    echo "---- standard error" >&2
    cat "$work/stderr" >&2
fi
exit $failed
