#!/usr/bin/env bash
# Takes a picture of the desktop program under a virtual X server: the main
# window with the example program loaded and its listing open, and every tool
# window beside it, so anyone can check the look (fixed-pitch fonts where they
# belong, readable sizes, nothing clipped).
#
#   bash scripts/screenshot.sh [OUT.png]     (default: build/screenshot.png)
#   bash scripts/screenshot.sh --board [OUT.png]
#                                            (default: build/screenshot-board.png)
#   bash scripts/screenshot.sh --debug [OUT.png]
#                                            (default: build/screenshot-debug.png)
#   bash scripts/screenshot.sh --evb [OUT.png]
#                                            (default: build/screenshot-evb.png)
#
# --board shows the board demo running instead: the terminal with a line
# typed, the keypad with a key held, the LCD and the registers, with the
# keypad's IRQ switched on (Setup, Hardware, Keypad) in the settings.
#
# --debug opens the example's ELF file and debugs it from its source: a
# breakpoint on a source line, a run to it and one step over, with the
# disassembly, memory and stack views and the changed registers.
#
# --evb chooses the EVB in the settings and runs the potentiometer lab with
# the knob on PE1 turned to the middle: the Ports window shows the bar of LEDs
# on Port B and Port E's level, the A/D Inputs window the slider.
#
# Builds in build/ (or $ZENTREL_BUILD_DIR) and keeps the user's own settings
# out of it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZENTREL_BUILD_DIR:-$root/build}
board=0
debug=0
evb=0
if [[ "${1:-}" == "--board" ]]; then
    board=1
    shift
elif [[ "${1:-}" == "--debug" ]]; then
    debug=1
    shift
elif [[ "${1:-}" == "--evb" ]]; then
    evb=1
    shift
fi
if [[ $board == 1 ]]; then
    out=$(realpath -m "${1:-$build/screenshot-board.png}")
elif [[ $debug == 1 ]]; then
    out=$(realpath -m "${1:-$build/screenshot-debug.png}")
elif [[ $evb == 1 ]]; then
    out=$(realpath -m "${1:-$build/screenshot-evb.png}")
else
    out=$(realpath -m "${1:-$build/screenshot.png}")
fi

bash "$root/scripts/install-deps.sh" --screenshot
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target zentrel example_hello_program example_board_demo_program \
    example_evb_potentiometer_program

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The command-line rule: HELLO.S19 is loaded, HELLO.MAP becomes the listing.
cp "$build/examples/example_hello.s19" "$work/HELLO.S19"
cp "$build/examples/example_hello.lst" "$work/HELLO.MAP"
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
mode=--screenshot
program="$work/HELLO.S19"
screen=1400x1000
if [[ $board == 1 ]]; then
    cp "$build/examples/example_board_demo.S19" "$work/BOARD_DEMO.S19"
    cp "$build/examples/example_board_demo.MAP" "$work/BOARD_DEMO.MAP"
    mkdir -p "$work/config/M68HC11"
    printf '[Settings]\nINTsource=1\n' >"$work/config/M68HC11/Zentrel.conf"
    mode=--screenshot-board
    program="$work/BOARD_DEMO.S19"
fi
if [[ $debug == 1 ]]; then
    # The line table names the source in examples/, where it is read from.
    cp "$build/examples/example_hello.elf" "$work/hello.elf"
    mode=--screenshot-debug
    program="$work/hello.elf"
fi
if [[ $evb == 1 ]]; then
    cp "$build/examples/evb/potentiometer.S19" "$work/POTENTIOMETER.S19"
    cp "$build/examples/evb/potentiometer.MAP" "$work/POTENTIOMETER.MAP"
    mkdir -p "$work/config/M68HC11"
    printf '[Settings]\nBoard=evb\n' >"$work/config/M68HC11/Zentrel.conf"
    mode=--screenshot-evb
    # The Ports window is too wide to stand beside the main window.
    screen=1400x1700
    program="$work/POTENTIOMETER.S19"
fi
# A plain window manager gives the windows their title bars, so the captions
# show too; windows go where the program puts them.
cat >"$work/twmrc" <<'TWM'
RandomPlacement
UsePPosition "on"
NoGrabServer
DecorateTransients
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
TWM

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export ZENTREL_BIN="$build/ui/zentrel" ZENTREL_SHOT="$out" ZENTREL_WORK="$work"
export ZENTREL_MODE="$mode" ZENTREL_PROGRAM="$program"
xvfb-run --auto-servernum --server-args="-screen 0 ${screen}x24" bash -c '
    twm -f "$ZENTREL_WORK/twmrc" &
    sleep 1
    "$ZENTREL_BIN" "$ZENTREL_MODE" "$ZENTREL_SHOT" "$ZENTREL_PROGRAM"'
echo "screenshot: $out"
