#!/usr/bin/env python3
"""zentrel-run --vcd through GTKWave's vcd2fst and back with fst2vcd: the
changes that come back (signal, time, value) must be those the program made.
vcd2fst takes even a malformed file, so the way back is the check.

Usage: vcd_roundtrip.py ZENTREL_RUN PROGRAM_DIR"""
import os
import subprocess
import sys
import tempfile

NS = 500  # one E clock at 2 MHz
# evb_wave_sci sends 'A' from E clock 18 on, 16 E clocks a bit (PD1 is TxD);
# the pin file below pulls IRQ low for 100 E clocks and raises PA0.
FRAME = [(18, 0), (34, 1), (50, 0), (130, 1), (146, 0), (162, 1)]
EXPECTED = sorted([(at * NS, pin, v) for at, v in FRAME for pin in ("PD1", "TxD")] +
                  [(100 * NS, "PA0", 1), (300 * NS, "IRQ", 0), (400 * NS, "IRQ", 1)])


def parse(text):
    """The initial values and the changes of a VCD, by signal name."""
    names, initial, changes = {}, {}, []
    time, in_dump, body = 0, False, False
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "$var":
            names[words[3]] = words[4]
        elif words[0] == "$enddefinitions":
            body = True
        elif not body:
            continue
        elif words[0] == "$dumpvars":
            in_dump = True
        elif words[0] == "$end":
            in_dump = False
        elif words[0].startswith("#"):
            time = int(words[0][1:])
        elif words[0][0] in "01":
            name, value = names[words[0][1:]], int(words[0][0])
            if in_dump:
                initial[name] = value
            else:
                changes.append((time, name, value))
    return initial, sorted(changes)


def main():
    runner, programs = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        pins, vcd, fst = (os.path.join(tmp, n) for n in ("in.pins", "out.vcd", "out.fst"))
        with open(pins, "w") as f:
            f.write("100 PA0 1\n300 IRQ 0\n400 IRQ 1\n")
        subprocess.run([runner, "--board", "evb", "--spi", "595", "--max-cycles", "100000", "--pins", pins,
                        "--vcd", vcd, os.path.join(programs, "evb_wave_sci.s19")],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["vcd2fst", vcd, fst], check=True, stdout=subprocess.DEVNULL)
        back = subprocess.run(["fst2vcd", fst], check=True, capture_output=True, text=True).stdout
        with open(vcd) as f:
            initial, changes = parse(f.read())
    initial_back, changes_back = parse(back)
    problems = []
    if len(initial) != 50 or initial_back != initial:
        problems.append(f"initial values: wrote {initial}, got back {initial_back}")
    if changes != EXPECTED:
        problems.append(f"changes written: {changes}, expected {EXPECTED}")
    if changes_back != EXPECTED:
        problems.append(f"changes back: {changes_back}, expected {EXPECTED}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
