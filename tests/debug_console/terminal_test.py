#!/usr/bin/env python3
"""zentrel-run --debug on a pseudo-terminal, as a user at a terminal meets
it: Tab completion, Ctrl+C at the prompt and while the program runs, the
keys typed into the SCI with "set sci tty on", the question before quit,
and the history a second session brings back.

    terminal_test.py ZENTREL_RUN PROGRAM.elf
"""
import os
import pathlib
import pty
import re
import select
import sys
import tempfile
import time

PROMPT = b"(zentrel) "


class Session:
    def __init__(self, binary, program, home):
        env = dict(os.environ, HOME=home, TERM="xterm")
        env.pop("XDG_DATA_HOME", None)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(binary, [binary, "--debug", program], env)
        self.seen = b""

    def expect(self, pattern, timeout=10.0):
        """Reads until pattern (bytes, a regular expression) has been seen
        after what the last expect consumed."""
        regex = re.compile(pattern)
        end = time.time() + timeout
        while True:
            found = regex.search(self.seen)
            if found:
                self.seen = self.seen[found.end():]
                return found
            left = end - time.time()
            if left <= 0:
                raise AssertionError(f"waited for {pattern!r}, got {self.seen!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    raise AssertionError(f"the session ended waiting for {pattern!r}, got {self.seen!r}")
                self.seen += data

    def send(self, data):
        os.write(self.fd, data)

    def prompt(self):
        self.expect(re.escape(PROMPT))

    def wait(self, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                return os.waitstatus_to_exitcode(status)
            try:
                os.read(self.fd, 4096)
            except OSError:
                pass
            time.sleep(0.05)
        raise AssertionError("the session did not end")


def main():
    binary, program = sys.argv[1:3]
    home = tempfile.mkdtemp(prefix="zentrel-tty-")
    s = Session(binary, program, home)
    s.expect(rb"at 8000 _start \(debug_lab\.s:14\)")
    s.prompt()

    # Tab: a command's name, then a symbol after it; what the line became
    # shows in what the command did.
    s.send(b"brea\t")
    time.sleep(0.2)
    s.send(b"lo\t")
    time.sleep(0.2)
    s.send(b"\r")
    s.expect(rb"Breakpoint 1 at 801e loop \(debug_lab\.s:27\)")
    s.prompt()
    s.send(b"info bre\t\r")
    s.expect(rb"1\s+breakpoint\s+keep y\s+801e")
    s.prompt()

    # Ctrl+C at the prompt drops the line and asks again.
    s.send(b"delete 1 2 3")
    s.expect(rb"delete 1 2 3")
    s.send(b"\x03")
    s.expect(rb"Quit")
    s.prompt()
    s.send(b"r\r")
    s.expect(rb"Breakpoint 1, at 801e loop")
    s.prompt()

    # Ctrl+C while the program runs: it waits for the SCI in its echo loop.
    s.send(b"delete\r")
    s.prompt()
    s.send(b"c\r")
    s.expect(rb"\| sum done")
    time.sleep(0.3)
    s.send(b"\x03")
    s.expect(rb"Stopped at 80[0-9a-f]{2} echo")
    s.prompt()

    # The keys typed go to the program while it runs.
    s.send(b"set sci tty on\r")
    s.prompt()
    s.send(b"c\r")
    time.sleep(0.3)
    s.send(b"xy")
    s.expect(rb"\| xy")
    s.send(b"q")
    s.expect(rb"Stop: Address: 0x8042")
    s.prompt()

    # A run is under way: quit asks first.
    s.send(b"quit\r")
    s.expect(rb"Quit anyway\? \(y or n\) ")
    s.send(b"n\r")
    s.prompt()
    s.send(b"quit\r")
    s.expect(rb"Quit anyway\? \(y or n\) ")
    s.send(b"y\r")
    status = s.wait()
    assert status == 0, f"exit status {status}"

    history = pathlib.Path(home, ".local/share/zentrel/debug_history")
    assert history.exists(), "no history file"
    # libedit's file writes a space as \040.
    lines = history.read_text().replace("\\040", " ").splitlines()
    assert "break loop" in lines and "set sci tty on" in lines, lines
    assert "delete 1 2 3" not in lines and "y" not in lines, lines

    # A second session recalls the first one's lines: up twice is
    # "set sci tty on" (the last was quit, then c).
    s = Session(binary, program, home)
    s.prompt()
    s.send(b"\x1b[A\x1b[A\x1b[A")
    s.expect(rb"set sci tty on")
    s.send(b"\r")
    s.prompt()
    s.send(b"\x04")
    s.expect(rb"quit")
    status = s.wait()
    assert status == 0, f"exit status {status}"
    print("terminal session as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
