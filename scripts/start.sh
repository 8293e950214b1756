#!/usr/bin/env bash
# Installs what is missing, builds, and starts the simulator on the bundled
# example program. The terminal is the SCI: type, and the program echoes;
# 'q' ends it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$root/build"

bash "$root/scripts/install-deps.sh"

generator=()
if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
# Same configuration as scripts/build-and-test.sh, so the two share build/.
cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZENTREL_WERROR=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target zentrel-run example_hello_program

program="$dir/examples/example_hello.s19"

# Hand each key to the program as it is typed, and let the program do the
# echoing rather than the terminal.
if [[ -t 0 ]]; then
    saved_tty=$(stty -g)
    trap 'stty "$saved_tty"' EXIT
    stty -icanon -echo min 1
fi

status=0
"$dir/cli/zentrel-run" "$program" || status=$?
echo
exit "$status"
