#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop simulator on the
# bundled example program, examples/board_demo.s: its listing is the open
# document and the program is in memory; Run starts it, and View shows the
# SCI console, the keypad and the LCD. Arguments go to zentrel in place of
# the example (a program's NAME.S19, with its listing NAME.MAP beside it).
#
# Without a display the example runs in this terminal instead, in the
# headless runner: the terminal is the SCI, Ctrl+C ends it.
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
cmake --build "$dir" -j"$(nproc)" --target zentrel zentrel-run example_board_demo_program

# NAME.S19 is loaded and NAME.MAP opened as the listing.
program="$dir/examples/example_board_demo.S19"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    if [[ $# -gt 0 ]]; then
        exec "$dir/ui/zentrel" "$@"
    fi
    exec "$dir/ui/zentrel" "$program"
fi

echo "No display: running the example in this terminal (Ctrl+C ends it)." >&2
# Hand each key to the program as it is typed, and let the program do the
# echoing rather than the terminal.
if [[ -t 0 ]]; then
    saved_tty=$(stty -g)
    trap 'stty "$saved_tty"' EXIT
    stty -icanon -echo min 1
fi
status=0
"$dir/cli/zentrel-run" "${@:-$dir/examples/example_board_demo.s19}" || status=$?
echo
exit "$status"
