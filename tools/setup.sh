#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; does nothing when all is there.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The console's JavaScript engine, the companion's network and JSON libraries (headers), and
# Chromium for the browser tests.
packages=(g++-mingw-w64-i686 wine wine32:i386 cmake make googletest duktape-dev nlohmann-json3-dev
    libwebsocketpp-dev libasio-dev chromium)
# The web tests run on Node; a machine may have it from elsewhere than Debian.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi

# The web tests' npm packages, as the lock file pins them; never a browser download.
npm_packages() {
    if [ ! -f "$root/tests/web/node_modules/.package-lock.json" ] ||
        [ "$root/tests/web/package-lock.json" -nt "$root/tests/web/node_modules/.package-lock.json" ]; then
        echo "setup: installing the web tests' npm packages"
        (cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    fi
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=1
else
    need_i386=0
fi
if [ ${#missing[@]} -eq 0 ] && [ $need_i386 -eq 0 ]; then
    npm_packages
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

echo "setup: installing ${missing[*]}"
if [ $need_i386 -eq 1 ]; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"
npm_packages
