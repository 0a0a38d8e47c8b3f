"""A machine of its own settings for one command: a mount namespace (unshare) over a copy of /etc whose locale
files and /etc/localtime are set as a case says, the command started there with exactly the given environment,
as root or as a user. The rest of the system (the zone files, the drive, the host name) is this machine's."""

from __future__ import annotations

import dataclasses
import os
import pathlib
import shutil
import subprocess
import tempfile
from typing import Mapping, Optional, Sequence

NOBODY = 65534

# Mount the copy over /etc in a namespace of the command's own, then start it, as a user where one is named.
_INSIDE = 'mount --make-rprivate / && mount --bind "$0" /etc && exec "$@"'


@dataclasses.dataclass(frozen=True)
class System:
    """The system's settings: the text of each locale file (None: absent), and /etc/localtime: a zone's name it
    links to ("Europe/Berlin"), "copy:NAME" for a copy of that zone file, "text:..." for a file with that text,
    "link:TARGET" for a link to TARGET, or None for none. `modes` sets a file's permission bits ("locale.conf")."""

    locale_conf: Optional[str] = None
    default_locale: Optional[str] = None
    localtime: Optional[str] = None
    modes: Mapping[str, int] = dataclasses.field(default_factory=dict)


def namespaces_allowed() -> bool:
    return subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode == 0


class EtcCopy:
    """A copy of /etc set to `system`; removed when the block ends."""

    def __init__(self, system: System):
        self.system = system

    def __enter__(self) -> "EtcCopy":
        self._folder = pathlib.Path(tempfile.mkdtemp(prefix="wren-etc-"))
        self.path = self._folder / "etc"
        shutil.copytree("/etc", self.path, symlinks=True, ignore_dangling_symlinks=True)
        self._folder.chmod(0o755)
        for name in ("locale.conf", "default/locale", "localtime"):
            target = self.path / name
            if target.is_symlink() or target.exists():
                target.unlink()
        (self.path / "default").mkdir(exist_ok=True)
        if self.system.locale_conf is not None:
            (self.path / "locale.conf").write_text(self.system.locale_conf, encoding="utf-8")
        if self.system.default_locale is not None:
            (self.path / "default/locale").write_text(self.system.default_locale, encoding="utf-8")
        zone = self.system.localtime
        localtime = self.path / "localtime"
        if zone is None:
            pass
        elif zone.startswith("copy:"):
            shutil.copyfile("/usr/share/zoneinfo/" + zone[5:], localtime)
        elif zone.startswith("text:"):
            localtime.write_text(zone[5:], encoding="utf-8")
        elif zone.startswith("link:"):
            localtime.symlink_to(zone[5:])
        else:
            localtime.symlink_to("/usr/share/zoneinfo/" + zone)
        for name, mode in self.system.modes.items():
            (self.path / name).chmod(mode)
        return self

    def __exit__(self, *_) -> None:
        shutil.rmtree(self._folder)

    def run(self, command: Sequence[str], environment: Mapping[str, str], user: Optional[int] = None,
            keep: Sequence[str] = ("WREN_LIBRARY", "PYTHONPATH", "PYTHONDONTWRITEBYTECODE")) -> subprocess.CompletedProcess:
        """`command` on this system with exactly `environment` (and the variables `keep` names, which finding the
        library and the package needs), in a session of its own without a terminal."""
        variables = {name: os.environ[name] for name in keep if name in os.environ}
        variables.update(environment)
        as_user = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] if user is not None else []
        return subprocess.run(["unshare", "--mount", "sh", "-c", _INSIDE, str(self.path), *as_user, *command],
                              env=variables, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              start_new_session=True, check=False)
