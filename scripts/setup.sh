#!/usr/bin/env bash
# Fresh machine to installed plug-in: installs what is missing, builds the VST3 and installs it
# into the user's VST3 folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVYN_BUILD_TESTS=OFF
cmake --build "$build" --target Vyn_VST3 --parallel "$(nproc)"
cmake --install "$build"
