#!/usr/bin/env python3
"""Runs a test program of a cross build under its emulator (Wine, QEMU) for CTest, passing on what it writes, as it
writes it, and its exit status.

A test program always writes something (GoogleTest's banner at least). One that wrote nothing at all did not run as
it should under the emulator: Wine can end a program at its start, status 1 and not a byte written, which would
otherwise pass for the program's own failure. It runs once more, said as such; silent twice, it fails as a fault of
the emulator, never as the program's answer.

Usage: emulated_test_run.py EMULATOR PROGRAM [ARGUMENT...]
"""

import signal
import subprocess
import sys


def run(command):
    """The exit status of `command`, and whether it wrote anything (its standard error goes with its output)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # CTest ends a test that overruns its time with a signal: the program goes with it.
    for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(ending, lambda number, _: (process.send_signal(number), sys.exit(128 + number)))
    wrote = False
    for piece in iter(lambda: process.stdout.read1(1 << 16), b""):
        wrote = True
        sys.stdout.buffer.write(piece)
        sys.stdout.buffer.flush()
    return process.wait(), wrote


def main(command):
    status, wrote = run(command)
    if wrote:
        return status
    print(f"note: {' '.join(command)} wrote nothing (exit status {status}); running it once more", flush=True)
    status, wrote = run(command)
    if wrote:
        return status
    print(f"FAIL: {' '.join(command)} wrote nothing, twice (exit status {status}): a fault of the emulator, "
          f"not the program's answer", flush=True)
    return status or 1


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
