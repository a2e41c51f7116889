#!/usr/bin/env bash
# Type-checks pages against the committed declarations with TypeScript's compiler: the pages
# under tests/pages/ and the console's examples/*.js must pass; tests/pages/wrong-*.js must be
# reported exactly on the lines marked "// expect TSnnnn", with that error, and nowhere else; a page
# marked "// error: TEXT" instead is reported exactly on those lines, each with a message that
# contains TEXT (the listener, property or type the mistake is about).
# The same for the page modules on the companion's client in tests/pages/client/, against
# types/vantorplug-client.d.ts.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tsc="$root/tools/typescript/node_modules/.bin/tsc"
if [ ! -x "$tsc" ]; then
    echo "typecheck: $tsc is missing; bash tools/setup.sh installs it" >&2
    exit 1
fi
declarations=("$root/types/vantorplug.d.ts" "$root/types/vantorhost.d.ts")
options=(--noEmit --pretty false --allowJs --checkJs --target es2017 --lib es2017,dom)
status=0

good=()
for page in "$root"/tests/pages/*.js "$root"/examples/*.js; do
    [ -f "$page" ] || continue
    case "$(basename "$page")" in wrong-*) continue ;; esac
    good+=("$page")
done
if "$tsc" "${options[@]}" "${declarations[@]}" "${good[@]}"; then
    echo "typecheck: ${#good[@]} pages pass: ${good[*]#$root/}"
else
    echo "typecheck: FAILED: the pages above must type-check" >&2
    status=1
fi

# check_marked PAGE TSC-ARGUMENTS...: the page is reported exactly on its marked lines.
check_marked() {
    local page=$1 name expected reported
    shift
    name=$(basename "$page")
    expected=$(grep -n '// expect TS[0-9]*' "$page" | sed 's/^\([0-9]*\):.*\/\/ expect \(TS[0-9]*\).*/\1 \2/' | sort)
    reported=$("$tsc" "$@" "$page" 2>&1 |
        sed -n "s/^.*$name(\([0-9]*\),[0-9]*): error \(TS[0-9]*\):.*/\1 \2/p" | sort -u)
    if [ -z "$expected" ]; then
        echo "typecheck: FAILED: $name marks no expected error" >&2
        status=1
    elif [ "$expected" = "$reported" ]; then
        echo "typecheck: $name is reported on each of its $(echo "$expected" | wc -l) marked lines, and only there"
    else
        echo "typecheck: FAILED: $name: expected (line error) / reported:" >&2
        diff <(echo "$expected") <(echo "$reported") >&2
        status=1
    fi
}

# check_named PAGE TSC-ARGUMENTS...: the page is reported exactly on its "// error: TEXT" lines,
# and each of those lines' messages names TEXT.
check_named() {
    local page=$1 name output marked reported line text missing=0
    shift
    name=$(basename "$page")
    output=$("$tsc" "$@" "$page" 2>&1)
    marked=$(grep -n '// error: ' "$page" | cut -d: -f1 | sort -n)
    reported=$(echo "$output" | sed -n "s/^.*$name(\([0-9]*\),[0-9]*): error .*/\1/p" | sort -nu)
    if [ -z "$marked" ] || [ "$marked" != "$reported" ]; then
        echo "typecheck: FAILED: $name: marked lines / reported lines:" >&2
        diff <(echo "$marked") <(echo "$reported") >&2
        status=1
        return
    fi
    while IFS= read -r line; do
        text=$(sed -n "${line}p" "$page" | sed 's/^.*\/\/ error: //')
        if ! echo "$output" | grep "$name($line," | grep -qF -- "$text"; then
            echo "typecheck: FAILED: $name($line): no error names $text; reported:" >&2
            echo "$output" | grep "$name($line," >&2
            missing=1
        fi
    done <<< "$marked"
    if [ $missing = 0 ]; then
        echo "typecheck: $name is reported on each of its $(echo "$marked" | wc -l) marked lines, naming what each marks, and only there"
    else
        status=1
    fi
}

# check_wrong PAGE TSC-ARGUMENTS...: by the page's marks.
check_wrong() {
    if grep -q '// error: ' "$1"; then check_named "$@"; else check_marked "$@"; fi
}

for page in "$root"/tests/pages/wrong-*.js; do
    [ -f "$page" ] || continue
    check_wrong "$page" "${options[@]}" "${declarations[@]}"
done

# Client pages import "./vantorplug-client.js": beside them, only its declarations.
client=$(mktemp -d)
trap 'rm -rf "$client"' EXIT
cp "$root/types/vantorplug-client.d.ts" "$root"/tests/pages/client/*.mjs "$client/"
client_options=(--noEmit --pretty false --allowJs --checkJs --target es2022 --module es2022 --moduleResolution node
    --lib es2022,dom)
good=()
for page in "$client"/*.mjs; do
    case "$(basename "$page")" in wrong-*) continue ;; esac
    good+=("$page")
done
if (cd "$client" && "$tsc" "${client_options[@]}" "${good[@]}"); then
    echo "typecheck: ${#good[@]} client pages pass"
else
    echo "typecheck: FAILED: the client pages above must type-check" >&2
    status=1
fi
for page in "$client"/wrong-*.mjs; do
    [ -f "$page" ] || continue
    check_wrong "$page" "${client_options[@]}"
done
exit $status
