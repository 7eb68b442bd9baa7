#!/usr/bin/env bash
# Builds the Debian package velmaris_<version>_amd64.deb with CPack and prints its path as the last
# line. Usage: scripts/package.sh [build folder] (default build-package, a Release build). An
# already configured build folder is reused as it is, so the tests package the tree they built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

build=${1:-build-package}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
if grep -q '^VELMARIS_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "package.sh: $build is a sanitizer build; package a normal one." >&2
    exit 1
fi
cmake --build "$build" -j "$(nproc)" --target velmaris velmaris_install_files >&2

output=$(cd "$build" && cpack -G DEB)
echo "$output" >&2
package=$(printf '%s\n' "$output" | sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' | tail -n 1)
if [ -z "$package" ] || [ ! -f "$package" ]; then
    echo "package.sh: CPack made no package" >&2
    exit 1
fi
echo "$package"
