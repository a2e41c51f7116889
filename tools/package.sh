#!/usr/bin/env bash
# Builds the module and its installer, build/dist/vantorplug.msi, and packs the companion's page
# client as an npm package, build/dist/vantorplug-client-VERSION.tgz.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/build.sh"
cmake --build "$build" --target installer
echo "package: $build/dist/vantorplug.msi"
bash "$root/tools/pack-client.sh" "$build/dist"
