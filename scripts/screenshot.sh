#!/usr/bin/env bash
# Renders the editor at 100 % into docs/editor.png (the README's picture): builds the
# vyn_screenshot tool in build/dev and runs it, under a virtual X server when no display is set.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="${1:-$root/docs/editor.png}"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build/dev" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/dev" --target vyn_screenshot --parallel "${VYN_JOBS:-3}"

if [ -n "${DISPLAY:-}" ]; then
    "$root/build/dev/tools/vyn_screenshot" "$output"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/dev/tools/vyn_screenshot" "$output"
fi
