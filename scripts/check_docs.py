#!/usr/bin/env python3
"""The docs checked against the programs they describe.

Examples: every fenced ```console block in README.md and docs/*.md is a
session. A line starting "$ " is a command (a line ending in a backslash
goes on to the next, and one ending in a here-document's <<'EOF' takes the
lines up to EOF), and the lines after it, up to the next command, are
what it prints, standard output and standard error together. Each block runs
in the page's scratch folder (one for the page's blocks, in their order, so a
later block sees the files an earlier one made), through bash, with build/, examples/, tests/
and docs/ of the tree reachable from there as in the repository's root (so
`build/cli/zentrel-run examples/hello.asm` works as written), and with
build/cli and build/ui on the PATH. A command's exit status is not checked:
the output says how it ended. Placeholders in the expected output:

    ...       on a line of its own: any number of lines, none included
    {ANY}     within a line: any text
    {SCRATCH} the scratch folder's path

Options: every option each program's --help lists is documented on its page,
in the first cell of a table row ("| `--max-cycles N` | ..."), and every
option such a row names is one --help lists.

Usage: check_docs.py SOURCE_DIR BUILD_DIR
"""

import os
import re
import subprocess
import sys
import tempfile

# Each program's --help against the page whose option table documents it.
OPTION_PAGES = [
    ("cli/zentrel-run", "docs/runner.md", "## Options"),
    ("cli/zentrel-asm", "docs/assembler.md", "## zentrel-asm"),
    ("cli/zentrel-dap", "docs/vscode.md", "## zentrel-dap"),
    ("ui/zentrel", "docs/desktop.md", "## Command line"),
]
TIMEOUT_SECONDS = 60


def fail(problems, where, text):
    problems.append(f"{where}: {text}")


def markdown_files(source):
    files = [os.path.join(source, "README.md")]
    docs = os.path.join(source, "docs")
    files += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    return files


def console_blocks(path):
    """(first line number, lines) of each ```console block."""
    blocks = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```console":
            start = i + 1
            j = start
            while j < len(lines) and lines[j].strip() != "```":
                j += 1
            blocks.append((start + 1, lines[start:j]))
            i = j
        i += 1
    return blocks


def sessions(block):
    """(command, expected output lines) pairs of a block."""
    out = []
    command = None
    lines = iter(block)
    for line in lines:
        if line.startswith("$ "):
            command = line[2:]
            while command.endswith("\\"):
                command = command[:-1] + "\n" + next(lines, "")
            # A here-document's lines are the command's, up to its word.
            here = re.search(r"<<-?\s*'?(\w+)'?\s*$", command)
            if here:
                for text in lines:
                    command += "\n" + text
                    if text.strip() == here.group(1):
                        break
            out.append((command, []))
        elif command is None:
            raise ValueError("output before the first command")
        else:
            out[-1][1].append(line)
    return out


def line_pattern(expected, scratch):
    parts = re.split(r"(\{ANY\}|\{SCRATCH\})", expected)
    regex = ""
    for part in parts:
        if part == "{ANY}":
            regex += ".*"
        elif part == "{SCRATCH}":
            regex += re.escape(scratch)
        else:
            regex += re.escape(part)
    return re.compile(regex + r"\Z")


def matches(expected, actual, scratch):
    """Whether the actual lines fit the expected ones, "..." lines included."""
    if not expected:
        return not actual
    head = expected[0]
    if head == "...":
        return any(matches(expected[1:], actual[k:], scratch) for k in range(len(actual) + 1))
    return bool(actual) and line_pattern(head, scratch).match(actual[0]) and matches(expected[1:], actual[1:], scratch)


def run_page(source, build, path, blocks, problems):
    with tempfile.TemporaryDirectory(prefix="zentrel-docs-") as scratch:
        for name, target in (("build", build), ("examples", "examples"), ("tests", "tests"), ("docs", "docs")):
            os.symlink(target if os.path.isabs(target) else os.path.join(source, target), os.path.join(scratch, name))
        env = dict(os.environ)
        env["PATH"] = os.pathsep.join([os.path.join(build, "cli"), os.path.join(build, "ui"), env.get("PATH", "")])
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        for first_line, block in blocks:
            run_block(scratch, env, f"{os.path.relpath(path, source)}:{first_line}", block, problems)


def run_block(scratch, env, where, block, problems):
    try:
        steps = sessions(block)
    except ValueError as error:
        fail(problems, where, str(error))
        return
    for command, expected in steps:
        try:
            done = subprocess.run(["bash", "-c", command], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
            text = done.stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            fail(problems, where, f"$ {command}: no end within {TIMEOUT_SECONDS} s")
            continue
        actual = text.split("\n")
        if actual and actual[-1] == "":
            actual.pop()
        while expected and expected[-1] == "":
            expected = expected[:-1]
        if not matches(expected, actual, scratch):
            fail(problems, where,
                 f"$ {command}\n--- documented\n" + "\n".join(expected) + "\n--- printed\n" + "\n".join(actual))


def help_options(program):
    text = subprocess.run([program, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=TIMEOUT_SECONDS).stdout.decode()
    options = set()
    for line in text.split("\n"):
        # An option's own line: "  -o FILE   ...", "  -h,--help  ...", "  --port N  ...".
        m = re.match(r"\s+((?:-[A-Za-z]|--[a-z][a-z0-9-]*)(?:[ ,=]\S*)*)", line)
        if m:
            options.update(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[A-Za-z])\b", m.group(1)))
    return options


def table_options(path, heading):
    """The options named in the first cells of the table rows under the heading."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if heading not in lines:
        return None
    level = heading.split(" ")[0]
    options = set()
    for line in lines[lines.index(heading) + 1:]:
        if line.startswith("#") and len(line.split(" ")[0]) <= len(level):
            break
        if line.startswith("| `"):
            first = line.split("|")[1]
            options.update(re.findall(r"`(--[a-z][a-z0-9-]*|-[A-Za-z])\b", first))
            options.update(re.findall(r", `?(--[a-z][a-z0-9-]*|-[A-Za-z])\b", first))
    return options


def check_options(source, build, problems):
    for program, page, heading in OPTION_PAGES:
        documented = table_options(os.path.join(source, page), heading)
        if documented is None:
            fail(problems, page, f"no heading '{heading}' to hold the options of {program}")
            continue
        listed = help_options(os.path.join(build, program)) - {"-h"}
        for option in sorted(listed - documented):
            fail(problems, page, f"{os.path.basename(program)} {option} is not in the options table under '{heading}'")
        for option in sorted(documented - listed - {"-h"}):
            fail(problems, page, f"the options table under '{heading}' names {option}, which "
                                 f"{os.path.basename(program)} --help does not list")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, build = (os.path.abspath(a) for a in sys.argv[1:])
    problems = []
    for path in markdown_files(source):
        blocks = console_blocks(path)
        if blocks:
            run_page(source, build, path, blocks, problems)
    check_options(source, build, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
