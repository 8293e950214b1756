#!/usr/bin/env python3
"""Plays a command file to zentrel-run --debug and compares what it prints
with the transcript checked in beside it.

    run_transcript.py ZENTREL_RUN PROGRAM_DIR NAME.cmd [--update]

The command file's first lines give the session: "#! ARGS" the arguments
after zentrel-run (the program named relative to PROGRAM_DIR, where the
session runs; {here} is the command file's folder), "#= N" the exit status expected (0 when not given). The rest
is typed, a command a line; NAME.out is the transcript. --update writes it.
"""
import difflib
import pathlib
import shlex
import subprocess
import sys


def main():
    binary, program_dir, command_file = sys.argv[1:4]
    binary = str(pathlib.Path(binary).resolve())
    update = "--update" in sys.argv[4:]
    path = pathlib.Path(command_file)
    args, status, commands = [], 0, []
    for line in path.read_text().splitlines():
        if line.startswith("#!"):
            args = [arg.replace("{here}", str(path.parent.resolve())) for arg in shlex.split(line[2:])]
        elif line.startswith("#="):
            status = int(line[2:])
        else:
            commands.append(line)
    result = subprocess.run([binary, *args], cwd=program_dir, input="\n".join(commands) + "\n",
                            capture_output=True, text=True, timeout=60)
    expected_path = path.with_suffix(".out")
    if update:
        expected_path.write_text(result.stdout)
    expected = expected_path.read_text() if expected_path.exists() else ""
    failed = False
    if result.stdout != expected:
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), result.stdout.splitlines(True),
                                                   str(expected_path), "zentrel-run"))
        failed = True
    if result.returncode != status:
        print(f"exit status {result.returncode}, expected {status}")
        failed = True
    if result.stderr:
        print("standard error:\n" + result.stderr)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
