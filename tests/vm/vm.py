"""Small virtual machines for the tests that need a real kernel: Debian's own kernel, booted in QEMU with
software emulation, over an initramfs made here from busybox-static, the kernel modules a test names and the
test's own files. The test's commands run as /case.sh; what they print comes back over the serial console.
Machines are amd64 (a PC) or arm64 (QEMU's "virt" board); for arm64 the kernel and busybox are Debian's arm64
packages, fetched through multiarch.

Everything fetched or built is kept in a cache folder (build/vm unless WREN_VM_CACHE names another), keyed by
the packages' versions, so only the first run downloads anything.

    kernel = vm.debian_kernel()                      # or vm.debian_kernel("arm64")
    image = vm.initramfs(kernel, "sata", modules=["ahci", "sd_mod"], files={"/wren/wren-code": path}, script=...)
    output, status = vm.boot(kernel, image, ["-device", "..."])
"""

import hashlib
import lzma
import os
import pathlib
import re
import shutil
import subprocess
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
CACHE = pathlib.Path(os.environ.get("WREN_VM_CACHE", ROOT / "build" / "vm"))
EXIT_MARK = "WREN-VM-EXIT"

QEMU_COMMON = ["-accel", "tcg,thread=multi", "-smp", "2", "-display", "none", "-monitor", "none", "-serial", "stdio",
               "-no-reboot", "-nodefaults"]


class Machine:
    """How QEMU emulates a machine of one Debian architecture."""

    def __init__(self, qemu, cpu, console, multiarch):
        self.qemu = qemu            # QEMU's program and board
        self.cpu = cpu              # the processor model, by default
        self.console = console      # the serial console's device for the kernel
        self.multiarch = multiarch  # where its libraries live: /usr/lib/<multiarch>


# By Debian's name for the architecture.
MACHINES = {
    # qemu64 has no SMAP, under which TCG breaks 32-bit user code.
    "amd64": Machine(["qemu-system-x86_64"], "qemu64", "ttyS0", "x86_64-linux-gnu"),
    "arm64": Machine(["qemu-system-aarch64", "-M", "virt"], "cortex-a72", "ttyAMA0", "aarch64-linux-gnu"),
}


class Kernel:
    def __init__(self, root, release, machine, busybox):
        self.root = root          # the unpacked package
        self.release = release    # "6.1.0-58-amd64"
        self.machine = machine    # the Machine it runs on
        self.busybox = busybox    # a static busybox for that machine

    @property
    def image(self):
        return self.root / "boot" / f"vmlinuz-{self.release}"

    @property
    def modules(self):
        return self.root / "lib" / "modules" / self.release


def _unpacked_package(package, arch, prepare=None):
    """A Debian package of `arch`, downloaded and unpacked into the cache once (never installed): its folder."""
    version = subprocess.run(["apt-cache", "policy", f"{package}:{arch}"], check=True, capture_output=True,
                             text=True).stdout
    candidate = re.search(r"Candidate: (\S+)", version)
    root = CACHE / f"{package}_{candidate.group(1) if candidate else 'unknown'}_{arch}"
    if not (root / ".unpacked").exists():
        shutil.rmtree(root, ignore_errors=True)
        root.mkdir(parents=True)
        download = ["apt-get", "download", "-q", f"{package}:{arch}"]
        if subprocess.run(download, cwd=root, capture_output=True).returncode != 0:
            # The package lists may be missing or out of date on a fresh machine.
            subprocess.run(["apt-get", "update", "-qq"], check=True)
            subprocess.run(download, cwd=root, check=True, capture_output=True)
        deb = next(root.glob("*.deb"))
        subprocess.run(["dpkg-deb", "-x", deb.name, "."], cwd=root, check=True)
        deb.unlink()
        if prepare:
            prepare(root)
        (root / ".unpacked").touch()
    return root


def debian_kernel(arch="amd64"):
    """The current Debian kernel of `arch` (the package linux-image-<arch> depends on) and a static busybox for
    the same processor, each downloaded and unpacked once."""
    depends = subprocess.run(["apt-cache", "depends", f"linux-image-{arch}:{arch}"], check=True,
                             capture_output=True, text=True).stdout
    package = re.search(r"Depends: (linux-image-\S+-%s)" % arch, depends).group(1)
    release = package[len("linux-image-"):]
    # The package leaves modules.dep to the installer; busybox writes it without installing anything.
    root = _unpacked_package(package, arch, lambda root: subprocess.run(["busybox", "depmod", "-b", ".", release],
                                                                         cwd=root, check=True))
    if arch == "amd64":
        busybox = pathlib.Path("/bin/busybox")
    else:
        busybox = _unpacked_package("busybox-static", arch) / "bin" / "busybox"
    return Kernel(root, release, MACHINES[arch], busybox)


def _module_paths(kernel):
    """Module name -> path of its file, and path -> the paths it depends on, from modules.dep."""
    by_name, depends = {}, {}
    for line in (kernel.modules / "modules.dep").read_text().splitlines():
        path, _, needs = line.partition(":")
        name = re.sub(r"\.ko(\.xz|\.zst|\.gz)?$", "", os.path.basename(path)).replace("-", "_")
        by_name[name] = path
        depends[path] = needs.split()
    return by_name, depends


def _load_order(kernel, names):
    """The module files that `names` need, each after everything it depends on; built-in modules drop out."""
    by_name, depends = _module_paths(kernel)
    order, seen = [], set()

    def visit(path):
        if path in seen:
            return
        seen.add(path)
        for needed in depends.get(path, []):
            visit(needed)
        order.append(path)

    builtin = (kernel.modules / "modules.builtin").read_text()
    for name in names:
        key = name.replace("-", "_")
        if key in by_name:
            visit(by_name[key])
        elif f"/{name}.ko" not in builtin and f"/{name.replace('_', '-')}.ko" not in builtin:
            raise ValueError(f"the kernel has no module {name}")
    return order


INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules.order); do insmod "/modules/$module"; done
cd /
sh /case.sh
echo "%s $?"
poweroff -f
""" % EXIT_MARK


# Shell functions for /case.sh: `wait_for PATH` waits up to a minute for a device node; `report LABEL COMMAND...`
# runs COMMAND between "=== LABEL" and "=== end" (sections() reads them back); `move_into FOLDER` copies busybox,
# the programs and what they need into the file system mounted at FOLDER and binds /proc, /sys and /dev into it,
# so that they run there under chroot.
CASE_HELPERS = r"""
wait_for() { i=0; while [ ! -e "$1" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; }
report() { label=$1; shift; echo "=== $label"; "$@"; echo "=== end"; }
move_into() {
  for d in /bin /lib /lib64 /usr /wren /etc /tmp; do [ -e $d ] && cp -a $d "$1/"; done
  mkdir "$1/proc" "$1/sys" "$1/dev"
  mount --bind /proc "$1/proc" && mount --bind /sys "$1/sys" && mount --bind /dev "$1/dev"
}
"""


def sections(console):
    """label -> what the command of `report label ...` printed."""
    return {m.group(1): m.group(2) for m in re.finditer(r"^=== (\w+)\n(.*?)^=== end$", console, re.M | re.S)}


def initramfs(kernel, name, modules, files, script, library_dirs=()):
    """A gzip-compressed initramfs: busybox, `modules` with their dependencies, `files` (target path -> host
    path; the shared libraries a program needs come along, from the machine's multiarch folders or
    `library_dirs`), and `script` as /case.sh."""
    work = CACHE / "initramfs" / name
    shutil.rmtree(work, ignore_errors=True)
    for directory in ("bin", "proc", "sys", "dev", "modules", "etc", "tmp"):
        (work / directory).mkdir(parents=True)
    shutil.copy(kernel.busybox, work / "bin" / "busybox")
    (work / "init").write_text(INIT)
    (work / "init").chmod(0o755)
    (work / "case.sh").write_text(script)
    (work / "etc" / "passwd").write_text("root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n")
    (work / "etc" / "group").write_text("root:x:0:\ndisk:x:6:nobody\nnogroup:x:65534:\n")

    names = []
    for path in _load_order(kernel, modules):
        source = kernel.modules / path
        target = work / "modules" / re.sub(r"\.xz$", "", source.name)
        if source.suffix == ".xz":
            target.write_bytes(lzma.decompress(source.read_bytes()))
        else:
            shutil.copy(source, target)
        names.append(target.name)
    (work / "modules.order").write_text("\n".join(names) + "\n")

    for target, source in files.items():
        destination = work / target.lstrip("/")
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(source, destination)
        _copy_libraries(source, work, kernel.machine, library_dirs)

    image = CACHE / "initramfs" / f"{name}.cpio.gz"
    listing = subprocess.run(["find", "."], cwd=work, check=True, capture_output=True).stdout
    with open(image, "wb") as out:
        cpio = subprocess.Popen(["busybox", "cpio", "-o", "-H", "newc"], cwd=work, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        gzip = subprocess.Popen(["gzip", "-1"], stdin=cpio.stdout, stdout=out)
        cpio.stdout.close()
        cpio.communicate(listing)
        gzip.wait()
    return image


def _copy_libraries(program, work, machine, library_dirs):
    """The loader and the shared libraries `program` needs, and theirs, read from the ELF files themselves (so
    that a program of another processor is served too): the loader at its own path, the libraries in
    /usr/lib/<multiarch>, where the loader looks."""
    with open(program, "rb") as head:
        if head.read(4) != b"\x7fELF":
            return  # a script, data, or a Windows program
    search = [pathlib.Path(d) for d in library_dirs] + [pathlib.Path(f"/usr/lib/{machine.multiarch}"),
                                                        pathlib.Path(f"/lib/{machine.multiarch}")]
    headers = subprocess.run(["readelf", "--program-headers", str(program)], check=True, capture_output=True,
                             text=True).stdout
    loader = re.search(r"Requesting program interpreter: (\S+)\]", headers)
    if loader:
        _copy_file(pathlib.Path(loader.group(1)), work / loader.group(1).lstrip("/"))
    pending, seen = [pathlib.Path(program)], set()
    while pending:
        dynamic = subprocess.run(["readelf", "--dynamic", str(pending.pop())], check=True, capture_output=True,
                                 text=True).stdout
        for name in re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]", dynamic):
            if name in seen:
                continue
            seen.add(name)
            found = next((d / name for d in search if (d / name).exists()), None)
            if found is None:
                raise FileNotFoundError(f"{program} needs {name}, which is in none of {[str(d) for d in search]}")
            _copy_file(found, work / "usr" / "lib" / machine.multiarch / name)
            pending.append(found)


def _copy_file(source, destination):
    if not destination.exists():
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(source, destination)  # follows links: the file itself


# What wren-code in one of these machines may call its hypervisor: QEMU, as the firmware and the device tree name
# it, or as CPUID names the accelerator (TCG here, KVM where the host lends it).
QEMU_HYPERVISORS = ("QEMU", "QEMU (TCG)", "KVM")


def hosted_problems(label, report):
    """What is wrong with where wren-code --json says a machine of these tests runs: QEMU, in no container."""
    where = report.get("virtualization") or {}
    problems = []
    if where.get("hypervisor") not in QEMU_HYPERVISORS:
        problems.append(f"{label}: the hypervisor is {where.get('hypervisor')!r}, expected one of {QEMU_HYPERVISORS}")
    if where.get("container") is not None:
        problems.append(f"{label}: in a container {where.get('container')!r}, where there is none")
    return problems


def boot(kernel, image, devices, timeout=240, memory="1G", cpu=None):
    """Boots `image` with the extra QEMU arguments `devices` (on processor model `cpu`, or the machine's own);
    returns the console output of /case.sh and its exit status (None when the machine did not get that far)."""
    machine = kernel.machine
    command = machine.qemu + QEMU_COMMON + ["-cpu", cpu or machine.cpu, "-m", memory, "-kernel", str(kernel.image),
                                            "-initrd", str(image),
                                            "-append", f"console={machine.console} quiet loglevel=3 panic=-1"] + devices
    try:
        run = subprocess.run(command, capture_output=True, timeout=timeout)
        console = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    except subprocess.TimeoutExpired as expired:
        console = (expired.stdout or b"").decode("utf-8", "replace") + "\n[time-out]\n"
    match = re.search(EXIT_MARK + r" (\d+)", console)
    return console, int(match.group(1)) if match else None


def boot_until_answered(kernel, image, devices, labels, log=print, **options):
    """boot(), and once more when a command reported under one of `labels` wrote nothing at all: each of them
    prints something, so silence is an answer the emulator lost, never the program's. Returns the console, the
    status and the labels silent in both boots."""
    console, status = boot(kernel, image, devices, **options)
    silent = [label for label in labels if not sections(console).get(label, "").strip()]
    if silent:
        log(f"note: {', '.join(silent)} wrote nothing (machine status {status}); booting once more")
        console, status = boot(kernel, image, devices, **options)
        silent = [label for label in labels if not sections(console).get(label, "").strip()]
    return console, status, silent


def scratch_disk(name, size_mib=4):
    """A raw disk image of zeros, made anew for each use."""
    path = CACHE / "disks" / f"{name}.img"
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as disk:
        disk.truncate(size_mib << 20)
    return path


def partition_whole_disk(path):
    """Writes an MBR with one Linux partition from 1 MiB to the end of the disk image."""
    sectors = os.path.getsize(path) // 512
    first = 2048
    entry = bytes([0x00, 0, 0, 0, 0x83, 0, 0, 0]) + first.to_bytes(4, "little") + (sectors - first).to_bytes(4, "little")
    with open(path, "r+b") as disk:
        disk.seek(446)
        disk.write(entry + bytes(48) + b"\x55\xaa")


# --- A Debian root with 32-bit Wine, for running the 32-bit Windows programs.

DEBIAN_MIRROR = os.environ.get("WREN_DEBIAN_MIRROR", "http://deb.debian.org/debian")
# With their preloaders, which reserve a Windows process's fixed addresses before the loader's heap can lie over
# them (without, a start now and then ends at once with status 1 and no output).
WINE_PACKAGES = ["wine", "wine32:i386", "wine32-preloader:i386", "wine64", "wine64-preloader"]
ROOT_MODULES = ["virtio_pci", "virtio_blk", "ext4", "crc32c_generic"]

# Mounts the root image (the first virtio disk) at /newroot with what programs inside it need.
ENTER_ROOT = r"""
i=0; while [ ! -e /dev/vda ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
mkdir -p /newroot
mount -t ext4 /dev/vda /newroot || exit 90
for fs in proc sys dev; do mount --bind /$fs /newroot/$fs; done
mkdir -p /newroot/dev/shm /newroot/dev/pts
mount -t tmpfs tmpfs /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs tmpfs /newroot/tmp
WINE_ENV="HOME=/root WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"
"""

# Makes the two Wine prefixes: /root/wine32 (32-bit Windows) and /root/wine64 (64-bit Windows, where 32-bit
# programs run under WoW64), with Wine's null graphics driver so that no display is needed.
MAKE_PREFIXES = ENTER_ROOT + r"""
for arch in win32 win64; do
  prefix=/root/wine${arch#win}
  chroot /newroot env $WINE_ENV WINEPREFIX=$prefix WINEARCH=$arch wine wineboot --init >/dev/null 2>&1
  chroot /newroot env $WINE_ENV WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
  chroot /newroot env $WINE_ENV WINEPREFIX=$prefix wineserver -w
  [ -f /newroot$prefix/system.reg ] || exit 91
done
umount /newroot/tmp /newroot/dev/pts /newroot/dev/shm /newroot/dev /newroot/sys /newroot/proc
sync
umount /newroot
"""


def wine_image(kernel, log=print):
    """An ext4 image of Debian 12 (minbase) with 32-bit and 64-bit Wine and both Wine prefixes, made once and
    kept under a name derived from everything that built it. Boot it with snapshot=on: runs never change it."""
    recipe = "\n".join([DEBIAN_MIRROR, " ".join(WINE_PACKAGES), MAKE_PREFIXES, " ".join(ROOT_MODULES), kernel.release])
    key = hashlib.sha256(recipe.encode()).hexdigest()[:12]
    image = CACHE / f"wine-root-{key}.ext4"
    ready = CACHE / f"wine-root-{key}.ready"
    if ready.exists():
        return image
    for old in CACHE.glob("wine-root-*"):
        shutil.rmtree(old) if old.is_dir() else old.unlink()
    root = CACHE / f"wine-root-{key}"
    started = time.monotonic()
    subprocess.run(["debootstrap", "--variant=minbase", "bookworm", str(root), DEBIAN_MIRROR], check=True,
                   stdout=subprocess.DEVNULL)
    log(f"vm: Debian root made ({time.monotonic() - started:.0f} s)")
    install = (f"dpkg --add-architecture i386 && apt-get update -qq && DEBIAN_FRONTEND=noninteractive "
               f"apt-get install -y -qq --no-install-recommends {' '.join(WINE_PACKAGES)} >/dev/null && apt-get clean")
    subprocess.run(["mount", "-t", "proc", "proc", str(root / "proc")], check=True)
    try:
        subprocess.run(["chroot", str(root), "/bin/sh", "-c", install], check=True)
    finally:
        subprocess.run(["umount", str(root / "proc")], check=True)
    log(f"vm: Wine installed ({time.monotonic() - started:.0f} s)")
    # The file is sparse: room for the prefixes and the tests costs nothing until it is written.
    subprocess.run(["mkfs.ext4", "-q", "-F", "-L", "wrenroot", "-d", str(root), str(image), "6G"], check=True)
    shutil.rmtree(root)
    setup = initramfs(kernel, "wine-setup", ROOT_MODULES, {}, MAKE_PREFIXES)
    console, status = boot(kernel, setup, ["-drive", f"if=virtio,format=raw,file={image}"], timeout=1200,
                           memory="2G")
    if status != 0:
        raise RuntimeError(f"the Wine prefixes could not be made (status {status}):\n{console[-3000:]}")
    ready.touch()
    log(f"vm: Wine prefixes made ({time.monotonic() - started:.0f} s)")
    return image
