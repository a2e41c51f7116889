#!/usr/bin/env bash
# Builds the module and its installer: build/dist/vantorplug.msi.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/build.sh"
cmake --build "$build" --target installer
echo "package: $build/dist/vantorplug.msi"
