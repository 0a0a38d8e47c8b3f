#!/usr/bin/env python3
"""wren-code.exe under Wine against the Linux wren-code: for a table of command lines (codes good and bad, every
option, plain and --json), the same standard output and standard error, character for character once Windows'
CR LF line ends are read as LF, and the same exit status. Given the two wren-licence programs as well, the same
for a table of wren-licence command lines over one key and its licences (made by the Linux program).

Usage: same_as_linux_test.py LINUX_WREN_CODE WINDOWS_WREN_CODE_EXE [LINUX_WREN_LICENCE WINDOWS_WREN_LICENCE_EXE]
(exit status 0 when every line agrees)
"""

import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile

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
    # Codes as mail leaves them: damage named, repaired when asked, the positions the same on both systems.
    mark = typical.index("-", 19)
    damaged = ["> " + typical, typical[:mark] + "\u00a0" + typical[mark:], typical[:24] + "\u200b" + typical[24:],
               typical[:mark + 1] + " " + typical[mark + 1:], typical[:mark] + "\u2013" + typical[mark + 1:]]
    for code in damaged:
        lines += [["--decode", code], ["--repair", "--json", "--decode", code], ["--match", typical, code],
                  ["--repair", "--match", typical, code]]
    lines += [["--match", typical, unreadable, "--tolerate", "ip_address, language"],
              ["--decode", typical[:28], typical[28:]], ["--repair"], ["--decode", "--repair", "--json", typical]]
    # Two machines whose serials differ by a space and a no-break space: repair keeps them apart on both systems.
    spaced, no_break = "FFKFFFFF000706C7417WAW CC4N-QKWUKQUHKGSRKGMQKGKRU", "FFKFFFFF000706C7417WAW\u00a0CC4N-QKWUKQUHKGSRKGMQKGKRU"
    lines += [["--repair", "--match", spaced, no_break], ["--repair", "--json", "--compare", spaced, no_break]]
    return lines


def run(command, cwd=None):
    # A session of its own and nothing on standard input: no terminal, so that neither program asks for a
    # passphrase on the one this test was started from.
    result = subprocess.run(command, capture_output=True, timeout=120, cwd=cwd, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def licence_command_lines(linux_licence, folder):
    """A key, licences for a code of the golden table (plain, altered, for another key) made by the Linux
    program in `folder`, and the command lines to run on both over them (relative paths: Wine maps the folder)."""
    codes = golden_codes()
    typical, unreadable = codes[0], codes[1]
    key = run([linux_licence, "new-key", "vendor.key", "--no-passphrase"], folder)[1].strip()
    other_key = run([linux_licence, "new-key", "other.key", "--no-passphrase"], folder)[1].strip()
    licence = run([linux_licence, "issue", "vendor.key", "--code", typical, "--product", "Acme", "--licensee",
                   "Example 有限公司", "--expires", "2099-12-31", "--tolerate", "ip_address"], folder)[1]
    (pathlib.Path(folder) / "licence.txt").write_text(licence, encoding="utf-8")
    (pathlib.Path(folder) / "altered.txt").write_text(licence.replace("Acme", "Acmf"), encoding="utf-8")
    (pathlib.Path(folder) / "crlf.txt").write_bytes(("\ufeff" + licence.replace("\n", " \r\n")).encode("utf-8"))
    (pathlib.Path(folder) / "notes.txt").write_text("Dear customer,\n", encoding="utf-8")
    (pathlib.Path(folder) / "vendor.pub").write_text(key + "\n", encoding="utf-8")
    lines = [["--help"], ["--version"], ["frobnicate"], [], ["show", "licence.txt"], ["show", "licence.txt", "--json"],
             ["show", "notes.txt"], ["show", "missing.txt"], ["new-key", "vendor.key", "--no-passphrase"], ["public-key", "nothing.key"],
             ["issue", "vendor.key", "--code", "nonsense"], ["issue", "vendor.key"],
             ["issue", "vendor.key", "--code", typical, "--expires", "2026-02-30"]]
    for licence_file in ["licence.txt", "altered.txt", "crlf.txt", "notes.txt"]:
        for code in [typical, unreadable]:
            for public in [key, other_key, "vendor.pub", "wren-ed25519:AAAA"]:
                lines += [["check", public, licence_file, "--code", code],
                          ["check", public, licence_file, "--code", code, "--product", "Acme", "--json"]]
    lines += [["check", key, "licence.txt", "--code", typical, "--product", "Other"]]
    # A licence for every product or any machine only when said outright; a check at another time, one before the
    # licence was issued too.
    lines += [["issue", "vendor.key", "--code", typical], ["issue", "vendor.key", "--code", typical, "--product", ""],
              ["issue", "vendor.key", "--code", typical, "--any-product", "--product", "Acme"],
              ["issue", "vendor.key", "--code", typical, "--product", "Acme", "--tolerate",
               "processor_signature,disk_serial,time_zone,os_code,language,ip_address"],
              ["check", key, "licence.txt", "--code", typical, "--at", "2099-12-31T23:59:59Z"],
              ["check", key, "licence.txt", "--code", typical, "--at", "2100-01-01", "--json"],
              ["check", key, "licence.txt", "--code", typical, "--at", "yesterday"],
              ["check", key, "licence.txt", "--code", typical, "--at", "2017-01-01"],
              ["check", key, "licence.txt", "--code", typical, "--at", "2017-01-01", "--json"]]
    # The secret key where the public key, a date or a file belongs: refused, never echoed.
    secret = (pathlib.Path(folder) / "vendor.key").read_text(encoding="utf-8").strip()
    lines += [["check", "vendor.key", "licence.txt"], ["check", secret, "licence.txt"],
              ["issue", "vendor.key", "--code", typical, "--expires", secret]]
    # A folder where a licence belongs; a secret key never through standard input or output.
    lines += [["show", "."], ["new-key", "-"], ["issue", "-", "--code", typical]]
    # A key under a passphrase: opened from a file, refused with a wrong one, never asked for without a terminal.
    place = pathlib.Path(folder)
    (place / "pass.txt").write_text("correct horse\n", encoding="utf-8")
    (place / "wrong.txt").write_text("Correct horse\n", encoding="utf-8")
    run([linux_licence, "new-key", "locked.key", "--passphrase-file", "pass.txt"], folder)
    lines += [["public-key", "locked.key", "--passphrase-file", "pass.txt"],
              ["public-key", "locked.key", "--passphrase-file", "wrong.txt"], ["public-key", "locked.key"],
              ["new-key", "unasked.key"], ["new-key", "x.key", "--passphrase-file", "missing.txt"]]
    # A keyring, licences as mail leaves them, fields of the vendor's own.
    (place / "keyring.pub").write_text(f"# the keys\r\n{other_key}\r\n{key}\r\n", encoding="utf-8")
    (place / "quoted.txt").write_text("You wrote:\n" + "".join("> " + l + "\n" for l in licence.splitlines()),
                                      encoding="utf-8")
    (place / "utf16.txt").write_bytes(b"\xff\xfe" + licence.replace("\n", "\r\n").encode("utf-16-le"))
    lines += [["check", "keyring.pub", "licence.txt", "--code", typical], ["show", "quoted.txt"],
              ["check", key, "utf16.txt", "--code", typical, "--json"],
              ["issue", "vendor.key", "--code", typical, "--product", "Acme", "--field", "Seats=5"],
              ["issue", "vendor.key", "--code", typical, "--product", "Acme", "--field", "seats"]]
    wrapped = typical[:27] + "\r\n" + typical[27:]
    lines += [["issue", "vendor.key", "--product", "Acme", "--code", wrapped],
              ["issue", "vendor.key", "--product", "Acme", "--repair", "--code", wrapped]]
    return lines


# What Wine itself prints when a program could not start under it (no wineserver to talk to, or one that was
# shutting down), and what scripts/wine-run says when it cannot start one: the program never ran.
WINE_FAULTS = ("wine client error", "could not connect to wineserver", "wineserver: ", "wine-run: ")


def run_fault(answer, prints):
    """Why `answer` (status, stdout, stderr) is no answer of the Windows program's but a fault of its run under
    Wine, or None. `prints`: the program prints something on this command line (its Linux self did)."""
    status, out, err = answer
    if not out and any(fault in err for fault in WINE_FAULTS):
        return err.strip()
    if prints and not out and not err:
        return f"not a byte written, exit status {status}"
    return None


def run_windows(command, cwd, prints):
    """The Windows program's answer to `command` under Wine, and None; or, where its run failed twice, the second
    answer and what was wrong with it. A failed run is run once more, said as such."""
    answer = run([str(WINE_RUN)] + command, cwd)
    fault = run_fault(answer, prints)
    if fault is None:
        return answer, None
    print(f"note: {pathlib.Path(command[0]).name} {command[1:]!r} did not run under Wine ({fault}); running it "
          f"once more", flush=True)
    answer = run([str(WINE_RUN)] + command, cwd)
    return answer, run_fault(answer, prints)


def both(linux, windows, arguments, cwd):
    """The Linux program's answer and the Windows program's, to one command line, and what was wrong with the
    Windows program's run when it failed twice (else None)."""
    linux_answer = run([linux] + arguments, cwd)
    windows_answer, fault = run_windows([windows] + arguments, cwd, prints=bool(linux_answer[1] or linux_answer[2]))
    return linux_answer, windows_answer, fault


def compare(name, lines, linux, windows, cwd=None):
    failures = 0
    # Three command lines at a time: starting Wine is most of each run's time, and spent mostly waiting; runs that
    # overlap also keep one wineserver up, where one after another would each start it anew.
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        answers = list(pool.map(lambda arguments: both(linux, windows, arguments, cwd), lines))
    for arguments, (expected, (status, out, err), fault) in zip(lines, answers):
        got = (status, out.replace("\r\n", "\n"), err.replace("\r\n", "\n"))
        if fault is not None:
            failures += 1
            print(f"FAIL: {name} {arguments!r}: a fault of Wine's, twice, not the program's answer: {fault}")
        elif got != expected:
            failures += 1
            print(f"FAIL: {name} {arguments!r}")
            for part, linux_part, windows_part in zip(("status", "stdout", "stderr"), expected, got):
                if linux_part != windows_part:
                    print(f"  {part} on Linux:   {linux_part!r}\n  {part} on Windows: {windows_part!r}")
        if "\n" in out.replace("\r\n", ""):
            failures += 1
            print(f"FAIL: {name}.exe {arguments!r} wrote a line end without CR")
    print(f"{name}: {len(lines) - failures} of {len(lines)} command lines agree")
    return failures


def key_rights_failures(linux_licence, windows_licence, folder):
    """Windows keeps who may read a file in its access list, which Wine makes from the Unix mode: a secret key others
    may read is refused by wren-licence.exe as by the Linux program, each saying how to mend it; one the owner's
    alone is used."""
    place = pathlib.Path(folder)
    run([linux_licence, "new-key", "rights.key", "--no-passphrase"], folder)
    failures = 0
    for mode, refused in ((0o644, True), (0o600, False)):
        (place / "rights.key").chmod(mode)
        (status, out, err), fault = run_windows([windows_licence, "public-key", "rights.key"], folder, prints=True)
        says = "the secret key may be read by others (S-1-1-0); make it yours alone: icacls"
        if fault is not None:
            failures += 1
            print(f"FAIL: wren-licence.exe public-key of a key of mode {mode:04o}: a fault of Wine's, twice, not the "
                  f"program's answer: {fault}")
        elif (status == 2 and says in err and not out) != refused or (not refused and status != 0):
            failures += 1
            print(f"FAIL: wren-licence.exe public-key of a key of mode {mode:04o}: status {status}, {err.strip()!r}")
    print(f"wren-licence.exe: a secret key others may read is refused, one its owner's alone is used"
          f"{'' if not failures else ': FAILED'}")
    return failures


def main(linux, windows, linux_licence=None, windows_licence=None):
    # Wine hands the arguments to the program as wide text converted from this locale's encoding.
    os.environ["LC_ALL"] = "C.UTF-8"
    failures = compare("wren-code", command_lines(), linux, windows)
    if linux_licence:
        with tempfile.TemporaryDirectory() as folder:
            lines = licence_command_lines(os.path.abspath(linux_licence), folder)
            failures += compare("wren-licence", lines, os.path.abspath(linux_licence),
                                os.path.abspath(windows_licence), folder)
            failures += key_rights_failures(os.path.abspath(linux_licence), os.path.abspath(windows_licence), folder)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
