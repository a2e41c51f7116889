#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; does nothing when all is there.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The console's JavaScript engine, the companion's network and JSON libraries (headers), wixl and
# msitools (msibuild) for the installer, libgcrypt for the companion's key agreement (Wine's CNG
# cannot derive from an ECDH secret), and Chromium and Firefox ESR for the browser tests.
packages=(g++-mingw-w64-i686 wine wine32:i386 cmake make googletest duktape-dev nlohmann-json3-dev wixl msitools
    libwebsocketpp-dev libasio-dev libgcrypt-mingw-w64-dev chromium firefox-esr)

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
# Node runs TypeScript's compiler, which checks pages against the declarations, and the web tests;
# a machine may have it from elsewhere than Debian.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

# npm packages as each folder's lock file pins them, into its node_modules; never a browser
# download: TypeScript (tools/typescript), ws, playwright-core and puppeteer-core (tests/web).
npm_packages() {
    local folder
    for folder in "$root/tools/typescript" "$root/tests/web"; do
        if [ ! -f "$folder/node_modules/.package-lock.json" ] ||
            [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
            echo "setup: installing the npm packages of $folder"
            PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$folder" --no-audit --no-fund --loglevel=error
        fi
    done
}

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
