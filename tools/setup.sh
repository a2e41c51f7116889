#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; does nothing when all is there.
set -euo pipefail

# wixl and msitools (msibuild) make the installer.
packages=(g++-mingw-w64-i686 wine wine32:i386 cmake make googletest duktape-dev nlohmann-json3-dev wixl msitools)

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
# TypeScript's compiler checks pages against the declarations; npm installs the version that
# tools/typescript/package-lock.json pins into tools/typescript/node_modules.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

install_typescript() {
    local folder
    folder=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/typescript
    [ -x "$folder/node_modules/.bin/tsc" ] && return 0
    echo "setup: installing TypeScript into $folder/node_modules"
    npm ci --prefix "$folder" --no-audit --no-fund --loglevel=error
}

if [ ${#missing[@]} -eq 0 ] && [ $need_i386 -eq 0 ]; then
    install_typescript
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
install_typescript
