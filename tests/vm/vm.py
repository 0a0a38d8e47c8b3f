"""Small virtual machines for the tests that need a real kernel: Debian's own kernel, booted in QEMU with
software emulation, over an initramfs made here from busybox-static, the kernel modules a test names and the
test's own files. The test's commands run as /case.sh; what they print comes back over the serial console.

Everything fetched or built is kept in a cache folder (build/vm unless WREN_VM_CACHE names another), keyed by
the kernel package's version, so only the first run downloads anything.

    kernel = vm.debian_kernel()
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

# QEMU's software emulation without KVM; qemu64 has no SMAP, under which TCG breaks 32-bit user code.
QEMU_BASE = ["qemu-system-x86_64", "-accel", "tcg,thread=multi", "-cpu", "qemu64", "-smp", "2",
             "-display", "none", "-monitor", "none", "-serial", "stdio", "-no-reboot", "-nodefaults"]


class Kernel:
    def __init__(self, root, release):
        self.root = root          # the unpacked package
        self.release = release    # "6.1.0-58-amd64"

    @property
    def image(self):
        return self.root / "boot" / f"vmlinuz-{self.release}"

    @property
    def modules(self):
        return self.root / "lib" / "modules" / self.release


def debian_kernel():
    """The current Debian kernel package (the one linux-image-amd64 depends on), downloaded and unpacked once."""
    depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], check=True, capture_output=True,
                             text=True).stdout
    package = re.search(r"Depends: (linux-image-\S+-amd64)", depends).group(1)
    release = package[len("linux-image-"):]
    root = CACHE / package
    if not (root / ".unpacked").exists():
        shutil.rmtree(root, ignore_errors=True)
        root.mkdir(parents=True)
        if subprocess.run(["apt-get", "download", "-q", package], cwd=root, capture_output=True).returncode != 0:
            # The package lists may be missing or out of date on a fresh machine.
            subprocess.run(["apt-get", "update", "-qq"], check=True)
            subprocess.run(["apt-get", "download", "-q", package], cwd=root, check=True, capture_output=True)
        deb = next(root.glob("*.deb"))
        subprocess.run(["dpkg-deb", "-x", deb.name, "."], cwd=root, check=True)
        deb.unlink()
        # The package leaves modules.dep to the installer; busybox writes it without installing anything.
        subprocess.run(["busybox", "depmod", "-b", ".", release], cwd=root, check=True)
        (root / ".unpacked").touch()
    return Kernel(root, release)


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


def initramfs(kernel, name, modules, files, script):
    """A gzip-compressed initramfs: busybox, `modules` with their dependencies, `files` (target path -> host
    path; the shared libraries a program needs come along), and `script` as /case.sh."""
    work = CACHE / "initramfs" / name
    shutil.rmtree(work, ignore_errors=True)
    for directory in ("bin", "proc", "sys", "dev", "modules", "etc", "tmp"):
        (work / directory).mkdir(parents=True)
    shutil.copy("/bin/busybox", work / "bin" / "busybox")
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
        _copy_libraries(source, work)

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


def _copy_libraries(program, work):
    """The shared libraries `program` needs, at the same paths inside the initramfs."""
    ldd = subprocess.run(["ldd", str(program)], capture_output=True, text=True)
    for path in re.findall(r"(/\S+\.so[.\d]*)", ldd.stdout):
        destination = work / path.lstrip("/")
        if not destination.exists():
            destination.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(path, destination)


def boot(kernel, image, devices, timeout=240, memory="1G"):
    """Boots `image` with the extra QEMU arguments `devices`; returns the console output of /case.sh and its exit
    status (None when the machine did not get that far)."""
    command = QEMU_BASE + ["-m", memory, "-kernel", str(kernel.image), "-initrd", str(image),
                           "-append", "console=ttyS0 quiet loglevel=3 panic=-1"] + devices
    try:
        run = subprocess.run(command, capture_output=True, timeout=timeout)
        console = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    except subprocess.TimeoutExpired as expired:
        console = (expired.stdout or b"").decode("utf-8", "replace") + "\n[time-out]\n"
    match = re.search(EXIT_MARK + r" (\d+)", console)
    return console, int(match.group(1)) if match else None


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
WINE_PACKAGES = ["wine", "wine32:i386", "wine64"]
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
