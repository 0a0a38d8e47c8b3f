#!/usr/bin/env python3
"""libwren and the desk as a vendor meets them: the .debs installed with apt into a clean Debian 12 root
(debootstrap minbase with a C compiler, pkg-config, CMake and Ninja, and no C++ compiler), then the installed example built from
/usr/share/doc/libwren-dev/examples as a C project with find_package(Wren) (Wren::wren and Wren::wren_static) and
with pkg-config (wren and wren-static), and run; then wren-desk, served as its unit runs it. The root is made
once and kept in the VM cache; each run works in a copy.

Usage: packages_test.py DIST_DIR WREN_CODE      (WREN_CODE: a wren-code of the build machine, to decode the codes)
"""

import hashlib
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "vm"))
import vm  # noqa: E402

VENDOR_PACKAGES = ["gcc", "libc6-dev", "pkg-config", "cmake", "ninja-build", "ca-certificates"]

# Run inside the root, as a vendor would after installing the packages.
VENDOR_STEPS = r"""
set -e
cp -r /usr/share/doc/libwren-dev/examples /tmp/vendor && cd /tmp/vendor
for target in Wren::wren Wren::wren_static; do
  cmake -S . -B "build-${target#Wren::}" -G Ninja -DWREN_EXAMPLE_TARGET=$target >/dev/null
  cmake --build "build-${target#Wren::}" >/dev/null
  echo "=== cmake $target"; "build-${target#Wren::}/wren_example"
done
for module in wren wren-static; do
  cc -std=c11 -Wall -Werror wren_example.c $(pkg-config --cflags --libs $module) -o example-$module
  echo "=== pkg-config $module"; ./example-$module
done
echo "=== needs"; for program in build-wren_static/wren_example example-wren-static; do
  readelf -d $program | grep -q libwren && echo "$program needs libwren.so" || echo "$program carries libwren"
done
echo "=== documents"; ls /usr/share/doc/libwren-dev /usr/share/doc/libwren1
echo "=== c++ run-time"; dpkg-query -W -f='${Status}\n' libstdc++-12-dev
echo "=== python"; cd / && python3 -c 'import wren; code = wren.machine_code(); print(wren.decode(code).code == code, wren.library_version())'
"""


def vendor_root(log=print):
    """A clean Debian 12 root for a vendor's C build, made once; the path of a tarball of it."""
    key = hashlib.sha256("\n".join([vm.DEBIAN_MIRROR] + VENDOR_PACKAGES).encode()).hexdigest()[:12]
    tarball = vm.CACHE / f"vendor-root-{key}.tar"
    if tarball.exists():
        return tarball
    vm.CACHE.mkdir(parents=True, exist_ok=True)
    for old in vm.CACHE.glob("vendor-root-*"):
        shutil.rmtree(old) if old.is_dir() else old.unlink()
    root = vm.CACHE / f"vendor-root-{key}"
    started = time.monotonic()
    subprocess.run(["debootstrap", "--variant=minbase", f"--include={','.join(VENDOR_PACKAGES)}", "bookworm",
                    str(root), vm.DEBIAN_MIRROR], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["chroot", str(root), "apt-get", "clean"], check=True)
    subprocess.run(["tar", "-C", str(root), "-cf", str(tarball), "."], check=True)
    shutil.rmtree(root)
    log(f"packages: clean Debian 12 root made ({time.monotonic() - started:.0f} s)")
    return tarball


def in_root(root, command):
    return subprocess.run(["chroot", str(root), "/bin/sh", "-c", command], capture_output=True, text=True)


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def check_desk(root, desk, check):
    """wren-desk installed with apt (its postinst makes its user, its state and the desk), then served as
    wren-desk.service runs it: as its user, from its folders, with its settings; it answers /healthz and /readyz."""
    install = in_root(root, "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
                            f"/tmp/{desk.name}")
    check(install.returncode == 0 and "wren-ed25519:" in install.stdout,
          "apt installs wren-desk, and its postinst makes the desk and shows its public key",
          install.stdout + install.stderr)
    if install.returncode != 0:
        return False
    modes = in_root(root, "stat -c '%n %a %U %G' /var/lib/wren-desk /var/lib/wren-desk/desk.key "
                          "/etc/wren-desk/passphrase && head -c 30 /var/lib/wren-desk/desk.key; echo; "
                          "runuser -u wren-desk -- wren-desk check --state /var/lib/wren-desk "
                          "--settings /etc/wren-desk/desk.conf")
    print("\n".join("      " + line for line in modes.stdout.splitlines()))
    check("/var/lib/wren-desk 700 wren-desk wren-desk" in modes.stdout and
          "/var/lib/wren-desk/desk.key 600 wren-desk wren-desk" in modes.stdout and
          "/etc/wren-desk/passphrase 640 root wren-desk" in modes.stdout and
          "wren-ed25519-secret:encrypted:" in modes.stdout,
          "the desk's state is its user's alone, its key encrypted, the passphrase readable by the desk alone")
    check(modes.returncode == 0, "wren-desk check finds the installed desk sound", modes.stdout + modes.stderr)
    again = in_root(root, f"DEBIAN_FRONTEND=noninteractive dpkg -i /tmp/{desk.name}")
    check(again.returncode == 0, "installing it again (an upgrade) migrates and keeps the desk",
          again.stdout + again.stderr)
    port = free_loopback_port()
    # setpriv becomes the desk's user and then is the desk (as systemd's User= does), so a signal reaches gunicorn.
    server = subprocess.Popen(["chroot", str(root), "setpriv", "--reuid=wren-desk", "--regid=wren-desk",
                               "--init-groups", "wren-desk", "serve",
                               "--state", "/var/lib/wren-desk", "--settings", "/etc/wren-desk/desk.conf",
                               "--bind", f"127.0.0.1:{port}"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, start_new_session=True)
    answers = {}
    try:
        deadline = time.monotonic() + 120
        while len(answers) < 2 and server.poll() is None and time.monotonic() < deadline:
            for path in ("/healthz", "/readyz"):
                if path in answers:
                    continue
                try:
                    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as answer:
                        answers[path] = answer.status
                except OSError:
                    time.sleep(0.1)
    finally:
        if server.poll() is None:
            os.killpg(server.pid, signal.SIGTERM)
        log = server.communicate(timeout=120)[0].decode(errors="replace")
    check(answers == {"/healthz": 200, "/readyz": 200}, f"the installed desk, run as its unit runs it, answers "
          f"/healthz and /readyz: {answers}", log)
    check(all(line.startswith("{") for line in log.splitlines() if line.strip()), "its log is JSON lines", log)
    return answers == {"/healthz": 200, "/readyz": 200}


def main(dist, wren_code):
    dist = pathlib.Path(dist)
    # The packages for this machine's architecture; dist/ holds others beside them (arm64).
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()
    debs = [next(dist.glob(f"{name}_*_{arch}.deb")) for name in ("libwren1", "libwren-dev")]
    debs.append(next(dist.glob("python3-wren_*_all.deb")))
    # wren-licence's activate, renew and ensure speak to the desk through libwren-online, which is over libwren.
    commands = [next(dist.glob(f"{name}_*_{arch}.deb")) for name in ("wren-code", "libwren-online1", "libwren1")]
    desk = next(dist.glob("wren-desk_*_all.deb"))
    tarball = vendor_root()
    failures = 0

    def check(ok, what, detail=""):
        nonlocal failures
        print(f"{'ok  ' if ok else 'FAIL'}: {what}")
        if not ok:
            failures += 1
            if detail:
                print(detail[-3000:])

    with tempfile.TemporaryDirectory(prefix="wren-vendor-") as scratch:
        root = pathlib.Path(scratch) / "root"
        root.mkdir()
        subprocess.run(["tar", "-C", str(root), "-xf", str(tarball)], check=True)
        shutil.copy("/etc/resolv.conf", root / "etc" / "resolv.conf")
        for deb in debs + commands + [desk]:
            shutil.copy(deb, root / "tmp" / deb.name)
        subprocess.run(["mount", "-t", "proc", "proc", str(root / "proc")], check=True)
        desk_ok = False
        try:
            # A licence server's install: the commands and the library they speak to the desk with, without a
            # desktop.
            listed = "dpkg-query -W -f='${Package}\\n'"
            before = set(in_root(root, listed).stdout.split())
            alone = in_root(root, "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                                  "--no-install-recommends " + " ".join(f"/tmp/{deb.name}" for deb in commands)
                                  + " && wren-code --json && "
                                  "wren-licence --version")
            check(alone.returncode == 0, "apt installs wren-code (with libwren-online1 and libwren1) alone, and "
                                         "wren-code and wren-licence run",
                  alone.stdout + alone.stderr)
            added = sorted(set(in_root(root, listed).stdout.split()) - before)
            desktop = [name for name in added if "qt" in name.lower() or name.startswith(("fonts-", "libx", "libgl"))]
            check("wren-code" in added and not desktop,
                  f"wren-code alone pulls no Qt, fonts or X: it added {', '.join(added)}", " ".join(desktop))
            install = in_root(root, "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                                    "--no-install-recommends " + " ".join(f"/tmp/{deb.name}" for deb in debs))
            check(install.returncode == 0, "apt installs libwren1, libwren-dev and python3-wren with what they depend on",
                  install.stdout + install.stderr)
            run = in_root(root, VENDOR_STEPS)
            desk_ok = check_desk(root, desk, check)
        finally:
            subprocess.run(["umount", str(root / "proc")], check=True)
    output = run.stdout
    print("\n".join("      " + line for line in output.splitlines()))
    check(run.returncode == 0, "the installed example builds with CMake and pkg-config, shared and static, and runs",
          run.stdout + run.stderr)
    sections = {}
    for block in output.split("=== ")[1:]:
        title, _, body = block.partition("\n")
        sections[title] = body
    codes = {title: body.splitlines()[0] for title, body in sections.items()
             if title.startswith(("cmake", "pkg-config")) and body}
    check(len(codes) == 4 and len(set(codes.values())) == 1, f"the four builds print one machine code: {codes}")
    for code in set(codes.values()):
        decoded = subprocess.run([wren_code, "--decode", code], capture_output=True, text=True)
        check(decoded.returncode == 0, f"wren-code decodes it: {code}", decoded.stderr)
    needs = sections.get("needs", "")
    check("build-wren_static/wren_example carries libwren" in needs and
          "example-wren-static carries libwren" in needs, "Wren::wren_static and wren-static link libwren.a")
    check("install ok installed" in sections.get("c++ run-time", ""),
          "libwren-dev brought the C++ run-time's development files the static library needs")
    check("libwren.md.gz" in sections.get("documents", "") and "changelog.gz" in sections.get("documents", ""),
          "the documents are installed")
    check(sections.get("python", "").startswith("True "),
          f"python3-wren imports and decodes this machine's code: {sections.get('python', '').strip()!r}")
    check(desk_ok, "the desk's package installs, and the desk serves as its unit runs it")
    print(f"libwren from its packages: {'all passed' if failures == 0 else f'{failures} failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
