#!/usr/bin/env python3
"""wren-code as a process whose output cannot be written: a full disk (/dev/full), a closed standard output and a
pipe whose reader has gone. Each of its modes must say so on standard error and exit with status 3, never 0 (nor
1, which a script reads as "the codes differ"), and never die of SIGPIPE.

Usage: wren_code_write_errors_test.py WREN_CODE
"""

import os
import subprocess
import sys

CODE = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"
OTHER = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG"
MODES = [[], ["--json"], ["--decode", CODE], ["--help"], ["--version"], ["--compare", CODE, CODE],
         ["--compare", CODE, OTHER]]


def run(wren_code, mode, where):
    """Runs wren-code with standard output `where`: "full", "closed" or "no reader"."""
    if where == "full":
        with open("/dev/full", "wb") as full:
            return subprocess.run([wren_code] + mode, stdout=full, stderr=subprocess.PIPE)
    if where == "closed":
        return subprocess.run([wren_code] + mode, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.close(1))
    reader, writer = os.pipe()
    os.close(reader)  # nobody will ever read: every write fails with EPIPE
    try:
        return subprocess.run([wren_code] + mode, stdout=writer, stderr=subprocess.PIPE)
    finally:
        os.close(writer)


def main(wren_code):
    failures = 0
    for where in ("full", "closed", "no reader"):
        for mode in MODES:
            result = run(wren_code, mode, where)
            err = result.stderr.decode("utf-8", "replace")
            ok = result.returncode == 3 and "cannot write the output" in err
            print(f"{'ok  ' if ok else 'FAIL'}: {' '.join(mode) or '(no options)'} with standard output {where}: "
                  f"exit {result.returncode}" + ("" if ok else f", stderr {err!r}"))
            failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
