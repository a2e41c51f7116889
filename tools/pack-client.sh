#!/usr/bin/env bash
# Packs the page client and its declarations as an npm package:
# build/dist/vantorplug-client-VERSION.tgz. VERSION follows the module's version MAJOR.MINOR.PATCH.BUILD
# as MAJOR.MINOR.(PATCH * 1000 + BUILD), a valid npm version that keeps the releases' order
# (3.0.0.1 is 3.0.1, 3.0.1.0 is 3.0.1000).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=${1:-$root/build/dist}

# The version header where there is one, else the resource's FILEVERSION.
if [ -f "$root/res/version.h" ]; then
    field() { sed -n "s/^#define VANTOR_VERSION_$1 \([0-9]*\)$/\1/p" "$root/res/version.h"; }
    parts=("$(field MAJOR)" "$(field MINOR)" "$(field PATCH)" "$(field BUILD)")
else
    IFS=, read -r -a parts < <(sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1,\2,\3,\4/p' \
        "$root/res/vantorplug.rc")
fi
if [ ${#parts[@]} -ne 4 ] || [ -z "${parts[3]}" ]; then
    echo "pack-client: the module's version was not found" >&2
    exit 1
fi
version="${parts[0]}.${parts[1]}.$((parts[2] * 1000 + parts[3]))"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$root"/web/*.js "$root/web/README.md" "$root/types/vantorplug-client.d.ts" "$stage/"
node -e '
    const [source, target, version] = process.argv.slice(1);
    const manifest = JSON.parse(require("fs").readFileSync(source, "utf8"));
    manifest.version = version;
    require("fs").writeFileSync(target, JSON.stringify(manifest, null, 2) + "\n");
' "$root/web/package.json" "$stage/package.json" "$version"
mkdir -p "$dist"
(cd "$stage" && npm pack --silent --pack-destination "$dist" >/dev/null)
echo "pack-client: $dist/vantorplug-client-$version.tgz"
