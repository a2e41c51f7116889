#!/usr/bin/env bash
# Builds the installer from packaging/vantorplug.wxs, companion.wxs and examples.wxs with wixl; the
# host program, vantorhost.exe and its windowed build vantorhostw.exe, is taken from beside MODULE.dll. Version, MIME type and names come
# from res/version.h, the header the module's version resource is compiled from.
#
#   build-msi.sh MODULE.dll OUTPUT.msi [VERSION]
#
# VERSION (a.b.c.d) replaces the header's version; the tests build an older package with it.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: build-msi.sh MODULE.dll OUTPUT.msi [VERSION]" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
header="$here/../res/version.h"
module=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$(dirname "$2")"
output=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

# The value of `#define VANTOR_<name> value`, quotes removed.
define() {
    local value
    value=$(sed -n "s/^#define VANTOR_$1 \(.*\)$/\1/p" "$header")
    if [ -z "$value" ]; then
        echo "build-msi: VANTOR_$1 is not defined in $header" >&2
        exit 1
    fi
    value=${value#\"}
    echo "${value%\"}"
}

version=${3:-$(define VERSION_MAJOR).$(define VERSION_MINOR).$(define VERSION_PATCH).$(define VERSION_BUILD)}
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "build-msi: version '$version' is not of the form a.b.c.d" >&2
    exit 2
fi
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$here/vantorplug.wxs")

# wixl takes the file sources relative to the folder it runs in.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/vantorplug.dll"
cp "$(dirname "$module")/vantorhost.exe" "$work/vantorhost.exe"
cp "$(dirname "$module")/vantorhostw.exe" "$work/vantorhostw.exe"
cp "$here/../examples/live-view.js" "$work/live-view.js"
cp "$here/../examples/devices/demo.json" "$work/demo.json"
(
    cd "$work"
    wixl -o "$work/out.msi" \
        -D "Version=$version" \
        -D "MimeType=$(define MIME_TYPE)" \
        -D "ProductName=$(define PRODUCT_NAME)" \
        -D "Description=$(define FILE_DESCRIPTION)" \
        -D "Vendor=$(define VENDOR)" \
        -D "ModuleFile=vantorplug.dll" \
        -D "HostProgramFile=vantorhost.exe" \
        -D "CompanionFile=vantorhostw.exe" \
        -D "ExamplePageFile=live-view.js" \
        -D "ExampleDeviceFile=demo.json" \
        "$here/vantorplug.wxs" "$here/companion.wxs" "$here/examples.wxs"
)
# Windows Installer compares three fields of a version, and releases differ in the fourth: the
# upgrade row includes its maximum (the version being installed), so that an installed release
# of the same three fields is replaced, not kept beside the new one. wixl has no attribute for it.
msibuild "$work/out.msi" \
    -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
    -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{$upgrade_code}', '$version', 513, 'WIX_UPGRADE_DETECTED')"
mv "$work/out.msi" "$output"
