#!/usr/bin/env python3
"""The 32-bit Windows build, run where 32-bit code can run: one boot of Debian's kernel over a root image with
Wine (vm.wine_image), in which the 32-bit identity tests, shell tests and in-process dialog tests run under 32-bit
Wine, the end-to-end driver drives the 32-bit Wren.exe that ships, and the same Wren.exe runs once more in a
64-bit Wine prefix under WoW64, as most users run it. After each press, wren-code.exe and a program built in MSVC
mode against wren.lib must print the code Wren.exe shows; wren-code's tests and the C interface's tests (over
wren.dll) run too.

Usage: windows_x86_test.py BUILD_DIR      (the windows-x86 build; exit status 0 when every program passed)
"""

import pathlib
import re
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import vm  # noqa: E402

# Under software emulation a 32-bit Wine program runs several times slower than natively: the tests' waits for
# windows grow by this factor.
TIME_SCALE = 8

# Wren.exe, then the programs that must print the code it shows.
PRESSED = ["/tmp/wren/Wren.exe", "/tmp/wren/wren-code.exe", "/tmp/wren/wren_msvc_consumer.exe"]

# What the machine says before it runs a program once more that wrote nothing.
ONCE_MORE = "=== wrote nothing, running it once more; exit status"

RUNS = [
    # label, Wine prefix, program and arguments
    ("identity tests", "wine32", ["wren_identity_tests.exe"]),
    ("shell tests", "wine32", ["wren_shell_tests.exe"]),
    ("dialog tests", "wine32", ["wren_win32_tests.exe"]),
    ("wren-code tests", "wine32", ["wren_code_tests.exe"]),
    ("C interface over wren.dll", "wine32", ["wren_c_interface_tests.exe"]),
    ("Wren.exe end to end", "wine32", ["wren_e2e_driver.exe"] + PRESSED),
    ("Wren.exe under WoW64", "wine64", ["wren_e2e_driver.exe"] + PRESSED),
]


def script():
    lines = [vm.ENTER_ROOT, "mkdir -p /newroot/tmp/wren && cp /wren/* /newroot/tmp/wren/"]
    for label, prefix, command in RUNS:
        program = "/tmp/wren/" + command[0]
        # Into a file, not the console: on a terminal Wine's console draws with escape sequences.
        run = (f"chroot /newroot env $WINE_ENV WINEPREFIX=/root/{prefix} WREN_TEST_TIME_SCALE={TIME_SCALE} "
               f"wine {program} {' '.join(command[1:])} >/run.log 2>&1")
        lines += [
            f'echo "=== {label}"',
            f"start=$(cut -d. -f1 /proc/uptime)",
            run,
            "status=$?",
            # Every program here prints; one that wrote nothing at all did not run as it should under Wine or the
            # emulator below it, and runs once more.
            f'if [ ! -s /run.log ]; then echo "{ONCE_MORE} $status"; {run}; status=$?; fi',
            "tr -d '\\r' </run.log",
            f'echo "=== status {label}: $status after $(( $(cut -d. -f1 /proc/uptime) - start )) s"',
        ]
    return "\n".join(lines) + "\n"


def failed_runs(console):
    """Says how each run went on the machine's `console`; returns how many failed."""
    failed = 0
    for label, _, _ in RUNS:
        match = re.search(rf"^=== {re.escape(label)}\n(.*?)^=== status {re.escape(label)}: (\d+) after (\d+) s$",
                          console, re.M | re.S)
        once_more = re.search(rf"^{re.escape(ONCE_MORE)} (\d+)\n", match.group(1), re.M) if match else None
        if once_more:
            print(f"note: {label}: wrote nothing (exit status {once_more.group(1)}); ran once more")
            if not match.group(1)[once_more.end():].strip():
                failed += 1
                print(f"FAIL: {label}: wrote nothing, twice (exit status {match.group(2)}): a fault of Wine or the "
                      f"emulator, not the program's answer")
                continue
        if match and match.group(2) == "0":
            summary = re.findall(r"^\[  PASSED  \] .*$|^\d+ passed, \d+ failed$", match.group(1), re.M)
            print(f"ok  : {label:<26} {match.group(3):>4} s  {' '.join(summary)}")
            for shown in re.findall(r"^ +(?:shown: .*|/tmp/wren/.*\(exit status \d+\))$", match.group(1), re.M):
                print(f"      {shown.strip()}")
            continue
        failed += 1
        print(f"FAIL: {label}" + (f" (status {match.group(2)})" if match else " (did not finish)"))
        print(match.group(1)[-4000:] if match else console[-4000:])
    return failed


def main(build_dir):
    build = pathlib.Path(build_dir)
    started = time.monotonic()
    kernel = vm.debian_kernel()
    image = vm.wine_image(kernel)
    prepared = time.monotonic() - started
    files = {"/wren/Wren.exe": build / "app" / "win32" / "Wren.exe",
             "/wren/wren-code.exe": build / "app" / "cli" / "wren-code.exe",
             "/wren/wren.dll": build / "libwren" / "wren.dll",
             "/wren/wren_msvc_consumer.exe": build / "tests" / "msvc" / "wren_msvc_consumer.exe"}
    for _, _, command in RUNS:
        files.setdefault("/wren/" + command[0], build / "tests" / command[0])
    initramfs = vm.initramfs(kernel, "windows-x86", vm.ROOT_MODULES, files, script())
    console, status = vm.boot(kernel, initramfs, ["-drive", f"if=virtio,format=raw,file={image},snapshot=on"],
                              timeout=1500, memory="2G")
    failed = failed_runs(console)
    print(f"32-bit Windows programs in a virtual machine: {len(RUNS) - failed} of {len(RUNS)} runs passed "
          f"(image ready after {prepared:.0f} s, {time.monotonic() - started:.0f} s in all; boot status {status})")
    return 1 if failed or status != 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
