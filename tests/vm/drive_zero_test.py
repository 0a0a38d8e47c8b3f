#!/usr/bin/env python3
"""Drive 0 on real kernels: boots Debian's kernel once per kind of disk (SATA on AHCI, NVMe, virtio-blk, SCSI on
virtio-scsi, a disk without a serial, "/" on a partition of an NVMe disk beside a SATA disk, and "/" on btrfs,
whose device number names no disk, on an NVMe disk beside a SATA disk, also from a chroot into a folder of it) and
runs `wren-code --json` as root and as an unprivileged user, plus wren_drive_sources, which reads the serial both
from sysfs and from the drive's ATA identify data. One more machine has a language and a zone of its own, which
its sessions' LANG and TZ contradict: every session composes the machine's code.

Usage: drive_zero_test.py WREN_CODE DRIVE_SOURCES     (exit status 0 when every case holds)
"""

import concurrent.futures
import json
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import vm  # noqa: E402

# The one drive, by QEMU's options; `disk` holds the image path.
SATA = ["-device", "ahci,id=ahci", "-device", "ide-hd,drive=d0,bus=ahci.0,serial= WD-ABC 123"]
NVME = ["-device", "nvme,drive=d0,serial=NVME-SER-0042"]
VIRTIO = ["-device", "virtio-blk-pci,drive=d0,serial=VIRTIO-7"]
SCSI = ["-device", "virtio-scsi-pci,id=scsi", "-device", "scsi-hd,drive=d0,bus=scsi.0,serial=SCSI-0099"]
BARE = ["-device", "virtio-blk-pci,drive=d0"]

DISK_MODULES = ["ahci", "sd_mod", "nvme", "virtio_pci", "virtio_blk", "virtio_scsi"]
ROOT_MODULES = ["ext4", "crc32c_generic"]

# Lets the user in the disk group open the whole disk, so that only the kernel's rule on ATA PASS-THROUGH
# (CAP_SYS_RAWIO) stands between it and the drive.
PROBE = r"""
for node in /dev/sd? /dev/nvme?n? /dev/vd?; do [ -e "$node" ] && chgrp disk "$node" && chmod 660 "$node"; done
report root $PREFIX /wren/wren-code --json
report user $PREFIX su -s /bin/sh nobody -c "/wren/wren-code --json"
report sources $PREFIX /wren/drive-sources
report user_sources $PREFIX su -s /bin/sh nobody -c /wren/drive-sources
"""

# Moves the programs into the file system mounted at /newroot and runs them there, with /proc, /sys and /dev.
INTO_NEWROOT = r"""
move_into /newroot
PREFIX="chroot /newroot"
"""

# "/" on the first partition of the NVMe disk, with a SATA disk beside it that would come first by kind.
ROOT_ON_PARTITION = r"""
wait_for /dev/nvme0n1p1
wait_for /dev/sda
mke2fs -q /dev/nvme0n1p1
mkdir /newroot
mount -t ext2 /dev/nvme0n1p1 /newroot
""" + INTO_NEWROOT

# "/" on btrfs on the whole NVMe disk (made on the host), with a SATA disk beside it: btrfs gives "/" a device
# number of major 0, so drive 0 is found from the file system's own devices.
ROOT_ON_BTRFS = r"""
wait_for /dev/nvme0n1
wait_for /dev/sda
mkdir /newroot
mount -t btrfs /dev/nvme0n1 /newroot || exit 92
""" + INTO_NEWROOT

# The same, but the programs run chrooted into a folder of the btrfs file system: mountinfo then lists no mount at
# "/", and only the file system of "/" itself names its devices.
ROOT_IN_BTRFS_FOLDER = r"""
wait_for /dev/nvme0n1
wait_for /dev/sda
mkdir /newroot
mount -t btrfs /dev/nvme0n1 /newroot || exit 92
mkdir /newroot/folder
move_into /newroot/folder
PREFIX="chroot /newroot/folder"
"""


# The machine's own settings, as an installer writes them: German in /etc/locale.conf (quoted, under a comment) and
# Tokyo's zone as a link. Then the code of a process started as a service is (its own session, nothing in its
# environment, no terminal) beside that of a login shell whose LANG and TZ say otherwise, as root and as a user.
SYSTEM_SETTINGS = r"""
wait_for /dev/vda
printf '# written by the installer\nLANG="de_DE.UTF-8"\n' >/etc/locale.conf
ln -s /usr/share/zoneinfo/Asia/Tokyo /etc/localtime
"""
SETTINGS_PROBE = r"""
report service setsid env -i /wren/wren-code --json </dev/null
report login env LANG=fr_FR.UTF-8 TZ=America/New_York sh -l -c "/wren/wren-code --json"
report user_service setsid env -i su -s /bin/sh nobody -c "env -i /wren/wren-code --json" </dev/null
report user_login su -l -s /bin/sh nobody -c "LANG=fr_FR.UTF-8 TZ=America/New_York /wren/wren-code --json"
"""
ZONES = {f"/usr/share/zoneinfo/{zone}": f"/usr/share/zoneinfo/{zone}" for zone in ("Asia/Tokyo", "America/New_York")}

BESIDE = ["-drive", "if=none,id=d1,format=raw,file={disk1}", "-device", "ahci,id=ahci",
          "-device", "ide-hd,drive=d1,bus=ahci.0,serial=SATA-BESIDE"]

CASES = [
    # name, QEMU devices, setup, expected disk, serial, source, reason (None: a serial is expected)
    dict(name="sata", devices=SATA, setup="wait_for /dev/sda\n", disk="/dev/sda", serial="WD-ABC 123",
         source="vpd_pg80", ata=True),
    dict(name="nvme", devices=NVME, setup="wait_for /dev/nvme0n1\n", disk="/dev/nvme0n1",
         serial="NVME-SER-0042", source="nvme"),
    dict(name="virtio", devices=VIRTIO, setup="wait_for /dev/vda\n", disk="/dev/vda", serial="VIRTIO-7",
         source="virtio"),
    dict(name="scsi", devices=SCSI, setup="wait_for /dev/sda\n", disk="/dev/sda", serial="SCSI-0099",
         source="vpd_pg80"),
    dict(name="no-serial", devices=BARE, setup="wait_for /dev/vda\n", disk="/dev/vda", serial="", source=None,
         reason="the disk publishes no serial"),
    dict(name="system-settings", devices=VIRTIO, setup=SYSTEM_SETTINGS, probe=SETTINGS_PROBE, files=ZONES,
         disk="/dev/vda", serial="VIRTIO-7", source="virtio"),
    dict(name="root-on-nvme-partition", partitioned=True, devices=NVME + BESIDE,
         setup=ROOT_ON_PARTITION, disk="/dev/nvme0n1", serial="NVME-SER-0042", source="nvme"),
    dict(name="root-on-btrfs", btrfs=True, devices=NVME + BESIDE, modules=["btrfs"],
         setup=ROOT_ON_BTRFS, disk="/dev/nvme0n1", serial="NVME-SER-0042", source="nvme"),
    dict(name="chroot-in-btrfs-folder", btrfs=True, devices=NVME + BESIDE, modules=["btrfs"],
         setup=ROOT_IN_BTRFS_FOLDER, disk="/dev/nvme0n1", serial="NVME-SER-0042", source="nvme"),
]


def json_line(text):
    """The JSON object a program printed (possibly over several lines)."""
    start = text.find("{")
    if start < 0:
        raise ValueError("no JSON in:\n" + text)
    return json.loads(text[start:text.rfind("}") + 1])


def settings_problems(parts):
    """The code is the machine's (German, Tokyo) in every session; only the login shells are told of their
    LANG and TZ."""
    problems, codes = [], {}
    for who in ("service", "login", "user_service", "user_login"):
        try:
            report = json_line(parts.get(who, ""))
        except ValueError as error:
            problems.append(f"{who}: {error}")
            continue
        codes[who] = report["machine_code"]
        pieces = (report["language"], report["time_zone"], report["disk_serial"])
        if pieces != ("407", "9", "VIRTIO-7"):
            problems.append(f"{who}: language, zone and serial are {pieces}, expected the machine's "
                            "('407', '9', 'VIRTIO-7')")
        told = sorted(w.split("=", 1)[0] for w in report["warnings"] if " here; the code uses the system's " in w)
        expected = ["LANG", "TZ"] if who.endswith("login") else []
        if told != expected:
            problems.append(f"{who}: the warnings name {told}, expected {expected}: {report['warnings']}")
    if len(set(codes.values())) != 1:
        problems.append(f"the sessions compose different codes: {codes}")
    return problems


def check(case, console, status):
    problems = []
    if status != 0:
        return [f"the machine did not finish (status {status})"]
    parts = vm.sections(console)
    if case.get("probe"):
        return settings_problems(parts)
    reports = {}
    for who in ("root", "user"):
        try:
            reports[who] = json_line(parts.get(who, ""))
        except ValueError as error:
            problems.append(f"{who}: {error}")
            continue
        report = reports[who]
        expected = {"disk": case["disk"], "disk_serial": case["serial"], "disk_serial_source": case["source"]}
        for key, value in expected.items():
            if report.get(key) != value:
                problems.append(f"{who}: {key} is {report.get(key)!r}, expected {value!r}")
        if "chroot" not in case["name"]:  # a chroot has no /proc or /sys of its own
            problems += vm.hosted_problems(who, report)
        reason = report.get("reasons", {}).get("disk_serial")
        if reason != case.get("reason"):
            problems.append(f"{who}: the reason is {reason!r}, expected {case.get('reason')!r}")
    if len(reports) == 2 and reports["root"]["machine_code"] != reports["user"]["machine_code"]:
        problems.append("root and the user get different codes")
    if case.get("ata"):
        sources = json_line(parts.get("sources", ""))
        user_sources = json_line(parts.get("user_sources", ""))
        if sources["ata_identify"]["serial"] != case["serial"]:
            problems.append(f"the ATA identify data give {sources['ata_identify']['serial']!r}, "
                            f"the published serial {case['serial']!r}")
        if "CAP_SYS_RAWIO" not in user_sources["ata_identify"]["why"]:
            problems.append(f"a user's ATA PASS-THROUGH: {user_sources['ata_identify']['why']!r}")
    return problems


def run_case(kernel, files, case):
    size_mib = 160 if case.get("btrfs") else 32 if case.get("partitioned") else 4  # btrfs needs 114 MiB at least
    disk = vm.scratch_disk(case["name"], size_mib=size_mib)
    devices = ["-drive", f"if=none,id=d0,format=raw,file={disk}"]
    if case.get("partitioned"):
        vm.partition_whole_disk(disk)
    if case.get("btrfs"):
        subprocess.run(["mkfs.btrfs", "-q", "-f", str(disk)], check=True, capture_output=True)
    beside = str(vm.scratch_disk(case["name"] + "-beside"))
    devices += [d.replace("{disk1}", beside) for d in case["devices"]]
    script = vm.initramfs(kernel, case["name"], DISK_MODULES + ROOT_MODULES + case.get("modules", []),
                          {**files, **case.get("files", {})},
                          vm.CASE_HELPERS + "PREFIX=\n" + case["setup"] + case.get("probe", PROBE))
    started = time.monotonic()
    console, status = vm.boot(kernel, script, devices)
    return console, status, time.monotonic() - started


def main(wren_code, drive_sources):
    started = time.monotonic()
    kernel = vm.debian_kernel()
    files = {"/wren/wren-code": wren_code, "/wren/drive-sources": drive_sources}
    failed = 0
    # Two machines at a time: each has two virtual processors, and emulation leaves the host's cores waiting on
    # the guests' timers much of the time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        runs = {case["name"]: pool.submit(run_case, kernel, files, case) for case in CASES}
        for case in CASES:
            console, status, seconds = runs[case["name"]].result()
            problems = check(case, console, status)
            root = vm.sections(console).get("root") or vm.sections(console).get("service", "")
            summary = ""
            try:
                report = json_line(root)
                summary = (f"{report['disk']} {report['disk_serial_source']} {report['disk_serial']!r} "
                           f"under {report['virtualization']['hypervisor']}")
            except (ValueError, KeyError):
                pass
            print(f"{'ok  ' if not problems else 'FAIL'}: {case['name']:<24} {seconds:5.1f} s  {summary}")
            for problem in problems:
                print(f"      {problem}")
            if problems:
                failed += 1
                print(console[-4000:])
    print(f"drive tests in virtual machines: {len(CASES) - failed} of {len(CASES)} cases hold "
          f"({time.monotonic() - started:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
