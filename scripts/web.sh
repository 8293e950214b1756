#!/usr/bin/env bash
# The browser build: installs what it needs (Debian's emscripten, chromium
# and node through install-deps.sh), builds the page into build-web/site/
# with emcmake and the same CMake files, then
#   (no option)        serves it on localhost and prints the address (PORT, default 8011)
#   --build            only builds it
#   --test             runs the page's test in headless Chromium
#   --screenshot FILE  takes the README's picture of the page
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-web"
mode=${1:-serve}

bash "$root/scripts/install-deps.sh"

# Debian's emscripten links with Debian's Node, which finds its own modules
# only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${WEB_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
echo "=== $build: configure (emcmake)"
emcmake cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
echo "=== $build: build"
cmake --build "$build" -j"$jobs"

page_test() {
    NODE_PATH="$build/web-node/node_modules" node "$root/tests/web/page_test.cjs" "$build/site"
}

case "$mode" in
    --build) ;;
    --test)
        echo "=== the page in headless Chromium (tests/web/page_test.cjs)"
        page_test
        ;;
    --screenshot)
        file=$(realpath -m "${2:?--screenshot needs a file}")
        ZENTREL_WEB_SCREENSHOT="$file" page_test
        echo "Wrote $file"
        ;;
    serve)
        port=${PORT:-8011}
        echo "Zentrel in the browser: http://localhost:$port/  (Ctrl+C ends the server)"
        exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/site"
        ;;
    *)
        echo "Usage: bash scripts/web.sh [--build | --test | --screenshot FILE]" >&2
        exit 2
        ;;
esac
