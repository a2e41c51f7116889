#!/usr/bin/env bash
# Makes sure the tools are there, then configures and builds everything into build/, or only the
# targets named: bash tools/build.sh [TARGET...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/tools/setup.sh"
# The toolchain is chosen once, when the build tree is made.
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build"
else
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
fi
cmake --build "$build" -j"$(nproc)" ${1:+--target "$@"}
