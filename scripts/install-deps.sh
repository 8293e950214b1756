#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing Zentrel needs.
# Quiet and without network access when everything is already there.
# --screenshot adds the virtual X server that scripts/screenshot.sh runs the
# desktop program under; the build and the tests never need it.
set -euo pipefail

packages=(
    g++
    cmake
    ninja-build
    make
    libgtest-dev
    libgmock-dev
    googletest
    libbenchmark-dev
    qt6-base-dev
    qt6-multimedia-dev
    libgl-dev
    binutils-m68hc1x
    clang
    clang-format
    libclang-rt-14-dev
    libcli11-dev
    libelf-dev
    libdw-dev
    libedit-dev
    nlohmann-json3-dev
    nodejs
    pkgconf
    libtomlplusplus-dev
    libpugixml-dev
    libre2-dev
    libxml2-utils
    gtkwave
    python3
    # The browser build (scripts/web.sh) and its test in headless Chromium.
    emscripten
    chromium
    # The Windows runner: MinGW-w64's -posix compiler (std::thread), and
    # wine to run its tests.
    g++-mingw-w64-x86-64-posix
    wine
    wine64
)
# The debug adapter's tests and the editor extension's package use npm; a
# Node.js of its own brings it, Debian's splits it off.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
fi
if [[ "${1:-}" == "--screenshot" ]]; then
    packages+=(xvfb xauth twm fonts-dejavu-core)
fi

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    if [[ "$status" != "installed" ]]; then
        missing+=("$pkg")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps.sh: missing packages (${missing[*]}) and neither root nor sudo available" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
