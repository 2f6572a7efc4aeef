#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those that are missing.
# llvm brings llvm-symbolizer, without which the sanitizers report bare addresses.
# Node.js and npm come from Debian only when npm is missing: a machine that already has its own
# Node.js build keeps it (Debian's npm would conflict with it).
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    clang libclang-rt-14-dev llvm
    juce-modules-source
    libx11-dev libxext-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libfreetype-dev
    libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils openbox locales-all
)

if ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "These packages are missing and there is no sudo to install them: ${missing[*]}" >&2
    exit 1
fi

"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
