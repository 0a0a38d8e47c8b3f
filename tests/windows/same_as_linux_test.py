#!/usr/bin/env python3
"""wren-code.exe under Wine against the Linux wren-code: for a table of command lines (codes good and bad, every
option, plain and --json), the same standard output and standard error, character for character once Windows'
CR LF line ends are read as LF, and the same exit status.

Usage: same_as_linux_test.py LINUX_WREN_CODE WINDOWS_WREN_CODE_EXE      (exit status 0 when every line agrees)
"""

import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
WINE_RUN = ROOT / "scripts" / "wine-run"


def golden_codes():
    rows = (ROOT / "tests" / "data" / "golden_codes.tsv").read_text(encoding="utf-8").splitlines()
    return [row.split("\t")[7] for row in rows if row and not row.startswith("#")]


def command_lines():
    codes = golden_codes()
    typical, unreadable, failed, west = codes[0], codes[1], codes[2], codes[3]
    not_codes = ["nonsense", "", "机器码", "FFKFFFFF000706C7417", typical + "\x01", typical[:-1] + "é"]
    lines = [["--help"], ["--version"], ["--bogus"], ["stray"], ["--decode"], ["--json", "--version"], ["--help", "--json", "--help"],
             ["--compare", typical], ["--match", typical], ["--tolerate", "ip_address"],
             ["--decode", typical, "--compare", typical, west], ["--version=1"]]
    for code in codes + not_codes:
        lines += [["--decode", code], ["--json", "--decode", code]]
    for old, new in [(typical, typical), (typical, unreadable), (west, failed), (typical, "nonsense")]:
        lines += [["--compare", old, new], ["--json", "--compare", old, new]]
    for tolerate in [None, "ip_address", "disk_serial,ip_address,language", "ip_address,address", ""]:
        extra = [] if tolerate is None else ["--tolerate", tolerate]
        lines += [["--match", typical, unreadable] + extra, ["--json", "--match", typical, unreadable] + extra,
                  ["--match", typical, typical] + extra]
    return lines


def run(command):
    result = subprocess.run(command, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def main(linux, windows):
    # Wine hands the arguments to the program as wide text converted from this locale's encoding.
    os.environ["LC_ALL"] = "C.UTF-8"
    failures = 0
    lines = command_lines()
    for arguments in lines:
        expected = run([linux] + arguments)
        status, out, err = run([str(WINE_RUN), windows] + arguments)
        got = (status, out.replace("\r\n", "\n"), err.replace("\r\n", "\n"))
        if got != expected:
            failures += 1
            print(f"FAIL: wren-code {arguments!r}")
            for name, linux_part, windows_part in zip(("status", "stdout", "stderr"), expected, got):
                if linux_part != windows_part:
                    print(f"  {name} on Linux:   {linux_part!r}\n  {name} on Windows: {windows_part!r}")
        if "\n" in out.replace("\r\n", ""):
            failures += 1
            print(f"FAIL: wren-code.exe {arguments!r} wrote a line end without CR")
    print(f"{len(lines) - failures} of {len(lines)} command lines agree")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
