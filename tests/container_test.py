#!/usr/bin/env python3
"""wren-code in a container made here: a mount namespace (unshare) whose /run holds systemd's record of a
container, as a container manager writes it. wren-code --json must name that container, and its code must be the
one it prints outside.

Usage: container_test.py WREN_CODE      (exit status 0 when both hold; 77, skipped, where no namespace may be made)
"""

import json
import subprocess
import sys

INSIDE = r"""
mount -t tmpfs tmpfs /run &&
mkdir /run/systemd &&
printf 'wren-test\n' >/run/systemd/container &&
exec "$0" --json
"""


def main(wren_code):
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        print("skipped: this process may not make a mount namespace (it lacks CAP_SYS_ADMIN)")
        return 77
    outside = json.loads(subprocess.run([wren_code, "--json"], check=True, capture_output=True, text=True).stdout)
    inside = json.loads(subprocess.run(["unshare", "--mount", "sh", "-c", INSIDE, wren_code], check=True,
                                       capture_output=True, text=True).stdout)
    problems = []
    if inside["virtualization"]["container"] != "wren-test":
        problems.append(f"the container is {inside['virtualization']['container']!r}, expected 'wren-test'")
    if "/run/systemd/container" not in inside["virtualization"]["evidence"]:
        problems.append(f"the evidence is {inside['virtualization']['evidence']}")
    if inside["machine_code"] != outside["machine_code"]:
        problems.append(f"the code changed: {outside['machine_code']!r} outside, {inside['machine_code']!r} inside")
    for problem in problems:
        print("FAIL:", problem)
    print(f"outside: {outside['virtualization']}; inside: {inside['virtualization']}; code {inside['machine_code']}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
