#!/usr/bin/env python3
"""Wren on a 64-bit ARM machine: boots Debian's arm64 kernel on QEMU's "virt" board with a known processor
(Cortex-A72) and three disks with known serials: an NVMe disk, a virtio disk and an SD card. In one boot, as root
and as an unprivileged user, it runs the arm64 wren-code (--json) and the libwren example program built against
the arm64 libwren.so: first with no disk under "/", where drive 0 is the NVMe disk (NVMe comes first), then
chrooted into a file system on the virtio disk and one on the SD card, each of which makes that disk drive 0. The
processor piece must be the model's Main ID Register as the kernel publishes it, drive 0's serial must be the
disk's, and both users must get the same code from both programs.

Usage: arm64_test.py ARM64_BUILD     (build/linux-arm64; exit status 0 when every check holds)
"""

import json
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import vm  # noqa: E402

CPU = "cortex-a72"
MIDR = "0x00000000410fd083"       # what QEMU's Cortex-A72 (r0p3) holds in MIDR_EL1
SIGNATURE = "00000000410FD083"    # the processor piece made of it
NVME_SERIAL = "ARM-NVME-0042"
VIRTIO_SERIAL = "ARM-VIRTIO-7"
SD_SERIAL = "0xdeadbeef"          # the product serial number in the CID of QEMU's SD card

MODULES = ["nvme", "virtio_pci", "virtio_blk", "sdhci_pci", "mmc_block", "ext4", "crc32c_generic"]

SCRIPT = vm.CASE_HELPERS + r"""
wait_for /dev/nvme0n1
wait_for /dev/vda
wait_for /dev/mmcblk0
report midr cat /sys/devices/system/cpu/cpu0/regs/identification/midr_el1
report nvme_root /wren/wren-code --json
report nvme_user su -s /bin/sh nobody -c "/wren/wren-code --json"
report nvme_example_root /wren/wren_example
report nvme_example_user su -s /bin/sh nobody -c /wren/wren_example
# "/" on the virtio disk, then on the SD card: each becomes drive 0 in turn.
enter() {  # enter DEVICE FOLDER: a file system on DEVICE with the programs, mounted at FOLDER
  mke2fs -q "$1" && mkdir "$2" && mount -t ext2 "$1" "$2" || exit 92
  move_into "$2"
}
enter /dev/vda /on-virtio
enter /dev/mmcblk0 /on-sd
for disk in virtio sd; do
  report ${disk}_root chroot /on-$disk /wren/wren-code --json
  report ${disk}_user chroot /on-$disk su -s /bin/sh nobody -c "/wren/wren-code --json"
  report ${disk}_example_root chroot /on-$disk /wren/wren_example
  report ${disk}_example_user chroot /on-$disk su -s /bin/sh nobody -c /wren/wren_example
done
"""

# The labels SCRIPT reports under, each a command that prints.
REPORTS = ["midr"] + [f"{disk}_{what}" for disk in ("nvme", "virtio", "sd")
                      for what in ("root", "user", "example_root", "example_user")]


def build_example(build, output):
    """The libwren example as a vendor builds it for arm64: the C compiler, wren.h and the shared library."""
    source = vm.ROOT / "examples" / "wren_example.c"
    subprocess.run(["aarch64-linux-gnu-gcc", "-std=c11", "-O2", "-Wall", "-Wextra", "-Werror",
                    f"-I{vm.ROOT / 'libwren'}", str(source), f"-L{build / 'libwren'}", "-lwren", "-o", str(output)],
                   check=True)


def check(parts, status):
    """The problems found in the reports `parts` (label -> output), and what each user saw."""
    if status != 0:
        return [f"the machine did not finish (status {status})"], {}
    problems, codes = [], {}
    midr = parts.get("midr", "").strip()
    if midr != MIDR:
        problems.append(f"the kernel publishes MIDR_EL1 {midr!r}, expected {MIDR!r} for {CPU}")
    for disk, name, serial, source in (("nvme", "/dev/nvme0n1", NVME_SERIAL, "nvme"),
                                       ("virtio", "/dev/vda", VIRTIO_SERIAL, "virtio"),
                                       ("sd", "/dev/mmcblk0", SD_SERIAL, "mmc")):
        for who in ("root", "user"):
            label = f"{disk}_{who}"
            try:
                text = parts.get(label, "")
                report = json.loads(text[text.index("{"):text.rindex("}") + 1])
            except ValueError:
                problems.append(f"{label}: no JSON in {parts.get(label)!r}")
                continue
            expected = {"processor_signature": SIGNATURE, "disk": name, "disk_serial": serial,
                        "disk_serial_source": source}
            for key, value in expected.items():
                if report.get(key) != value:
                    problems.append(f"{label}: {key} is {report.get(key)!r}, expected {value!r}")
            if disk == "nvme":  # the other two run in a chroot, without /proc or /sys of their own
                problems += vm.hosted_problems(label, report)
                codes[f"{label} runs in"] = report.get("virtualization")
            if report.get("reasons", {}).get("processor_signature") is not None:
                problems.append(f"{label}: the processor piece fell back: {report['reasons']['processor_signature']}")
            codes[label] = report.get("machine_code")
            example = parts.get(f"{disk}_example_{who}", "").splitlines()
            if not example or example[0] != report.get("machine_code"):
                problems.append(f"{label}: the libwren example printed {example[:1]}, wren-code "
                                f"{report.get('machine_code')!r}")
            elif f"  processor_signature  {SIGNATURE}" not in example or f"  drive 0 is {name}" not in example \
                    or "licence matches" not in example:
                problems.append(f"{label}: the libwren example's report: {example}")
        if codes.get(f"{disk}_root") != codes.get(f"{disk}_user"):
            problems.append(f"{disk}: root and the user get different codes")
    return problems, codes


def main(build):
    started = time.monotonic()
    build = pathlib.Path(build).resolve()
    kernel = vm.debian_kernel("arm64")
    example = vm.CACHE / "arm64" / "wren_example"
    example.parent.mkdir(parents=True, exist_ok=True)
    build_example(build, example)
    files = {"/wren/wren-code": build / "app" / "cli" / "wren-code", "/wren/wren_example": example}
    image = vm.initramfs(kernel, "arm64", MODULES, files, SCRIPT, library_dirs=[build / "libwren"])
    # Room for the programs and what they need (busybox, libwren, libsodium, the C library) on the disks that
    # become "/"; QEMU takes SD cards of a power of two in size.
    nvme, virtio = vm.scratch_disk("arm64-nvme"), vm.scratch_disk("arm64-virtio", size_mib=16)
    sd_card = vm.scratch_disk("arm64-sd", size_mib=16)
    devices = ["-drive", f"if=none,id=d0,format=raw,file={nvme}", "-device", f"nvme,drive=d0,serial={NVME_SERIAL}",
               "-drive", f"if=none,id=d1,format=raw,file={virtio}",
               "-device", f"virtio-blk-pci,drive=d1,serial={VIRTIO_SERIAL}",
               "-drive", f"if=none,id=d2,format=raw,file={sd_card}",
               "-device", "sdhci-pci", "-device", "sd-card,drive=d2"]
    booted = time.monotonic()
    console, status, silent = vm.boot_until_answered(kernel, image, devices, REPORTS, timeout=600, cpu=CPU)
    parts = vm.sections(console)
    problems, codes = check(parts, status)
    # A program silent twice is the emulator's fault: said as such, and not read as what the program answered.
    lost = set(silent) | {label.replace("_example", "") for label in silent}
    problems = [f"{label}: wrote nothing, twice: a fault of the emulator, not the program's answer"
                for label in silent] + [problem for problem in problems if problem.split(":")[0] not in lost]
    print(f"      MIDR_EL1 of cpu0: {parts.get('midr', '').strip()}")
    for label, code in codes.items():
        print(f"      {label:<12} {code}")
    print("      the libwren example, as the user, with / on the SD card:")
    for line in parts.get("sd_example_user", "").splitlines():
        print(f"        {line}")
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        print(console[-5000:])
    print(f"arm64 machine ({kernel.release}, {CPU}): {'every check holds' if not problems else 'FAILED'} "
          f"(boot and run {time.monotonic() - booted:.0f} s, in all {time.monotonic() - started:.0f} s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
