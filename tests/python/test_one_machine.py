"""One machine, one code: every front end composes the same code on this machine whatever the environment of the
process (empty, another language, another zone), started as a service is (its own session, no terminal), as root
and as a user; and each variable the code does not follow is named in the report. WREN_CODE, WREN_LICENCE and
WREN_PRESS_CODE (the desktop program's dialog, pressed once; absent in a build without Qt) name the programs."""

import json
import os
import pathlib
import subprocess
import shutil
import sys
import tempfile

import pytest

import wren

ROOT = pathlib.Path(__file__).resolve().parents[2]
NOBODY = 65534

# The environments a program may be started with: a service's (nothing), a user's desktop, a cron job's, ssh
# with a forwarded locale, a zone given for one command, and variables that name no zone or locale at all.
ENVIRONMENTS = {
    "empty": {},
    "a German desktop": {"LANG": "de_DE.UTF-8", "TZ": "Europe/Berlin"},
    "LC_ALL over LANG": {"LANG": "de_DE.UTF-8", "LC_ALL": "ja_JP.UTF-8"},
    "LC_MESSAGES over LANG": {"LANG": "C", "LC_MESSAGES": "fr_FR.UTF-8"},
    "the C locale": {"LC_ALL": "C", "LANG": "POSIX"},
    "a zone east": {"TZ": "Asia/Tokyo"},
    "a zone west, in POSIX form": {"TZ": "EST5EDT,M3.2.0,M11.1.0"},
    "a zone under another folder": {"TZ": "Asia/Tokyo", "TZDIR": "/nonexistent"},
    "nonsense": {"LANG": "xx_YY.\x01", "TZ": ":../../../etc/passwd"},
}

# The language and the zone each setting above names (none: no language; UTC), to know which warnings to expect.
LANGUAGE_OF = {"de_DE.UTF-8": "0x407", "ja_JP.UTF-8": "0x411", "fr_FR.UTF-8": "0x40c"}
ZONE_OF = {"Europe/Berlin": "1", "Asia/Tokyo": "9", "EST5EDT,M3.2.0,M11.1.0": "-5"}

PYTHON_FRONT_END = """
import json, sys, wren
public_key, licence = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
report = wren.machine()
check = wren.check_licence(licence, public_key, product="Acme")
print(json.dumps({"machine_code": wren.machine_code(), "report": report.code, "warnings": list(report.warnings),
                  "check": check.verdict.value}))
"""


def started_as_a_service(command, variables, user=None):
    """Runs `command` with exactly `variables` (and what finding the package needs), in a session of its own,
    with no terminal on any standard stream."""
    environment = dict(variables)
    for name in ("WREN_LIBRARY", "PYTHONPATH", "PYTHONDONTWRITEBYTECODE"):
        if name in os.environ:
            environment[name] = os.environ[name]
    extra = {"user": user, "group": user, "extra_groups": []} if user is not None else {}
    finished = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                              start_new_session=True, check=False, **extra)
    assert finished.returncode in (0, 1), (command, finished.returncode, finished.stderr)
    return finished


@pytest.fixture(scope="module")
def system():
    """This machine's code and pieces, from a process with nothing in its environment."""
    return json.loads(started_as_a_service([os.environ["WREN_CODE"], "--json"], {}).stdout)


@pytest.fixture(scope="module")
def licensed(system):
    """A licence for this machine's code, and the public key that checks it."""
    pair = wren.key_pair()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="wren-licence-"))  # beside pytest's own, which a user cannot enter
    folder.chmod(0o755)
    licence = folder / "licence.txt"
    licence.write_text(wren.issue_licence(pair.secret_key, system["machine_code"], product="Acme"), encoding="utf-8")
    licence.chmod(0o644)
    yield pair.public_key, licence
    shutil.rmtree(folder)


def users():
    """Root and a user, where this process may start a user's; the user only where it can reach the build."""
    if os.geteuid() != 0:
        return [None]
    reachable = subprocess.run([os.environ["WREN_CODE"], "--version"], user=NOBODY, group=NOBODY, extra_groups=[],
                               capture_output=True, check=False).returncode == 0
    return [None, NOBODY] if reachable else [None]


def expected_warnings(variables, system):
    """Each language variable whose locale names another language than the system's, and TZ where the zone it
    names (under TZDIR, as the C library finds it; UTC where there is none) has another hour than the system's."""
    system_language = None if system["reasons"]["language"] else system["language"]
    expected = {name for name in ("LC_ALL", "LC_MESSAGES", "LANG")
                if variables.get(name) and LANGUAGE_OF.get(variables[name]) != system_language}
    if "TZ" in variables:
        zone = ZONE_OF.get(variables["TZ"], "0") if "TZDIR" not in variables else "0"
        if zone != system["time_zone"]:
            expected.add("TZ")
    return expected


@pytest.mark.parametrize("user", users(), ids=lambda user: "root" if user is None else "a user")
@pytest.mark.parametrize("name", ENVIRONMENTS)
def test_every_front_end_composes_the_machines_code_in_every_environment(name, user, system, licensed):
    variables = ENVIRONMENTS[name]
    public_key, licence = licensed
    code = system["machine_code"]

    printed = json.loads(started_as_a_service([os.environ["WREN_CODE"], "--json"], variables, user).stdout)
    assert printed["machine_code"] == code
    assert started_as_a_service([os.environ["WREN_CODE"]], variables, user).stdout.decode() == code + "\n"

    python = json.loads(started_as_a_service([sys.executable, "-c", PYTHON_FRONT_END, public_key, str(licence)],
                                             variables, user).stdout)
    assert (python["machine_code"], python["report"], python["check"]) == (code, code, "holds")

    checked = started_as_a_service([os.environ["WREN_LICENCE"], "check", public_key, str(licence),
                                    "--product", "Acme"], variables, user)
    assert checked.returncode == 0, checked.stdout + checked.stderr

    if os.environ.get("WREN_PRESS_CODE"):
        pressed = started_as_a_service([os.environ["WREN_PRESS_CODE"]], variables, user)
        assert pressed.stdout.decode().strip() == code

    named = {warning.split("=", 1)[0] for warning in printed["warnings"] if " here; the code uses the system's " in
             warning}
    assert named == expected_warnings(variables, system), printed["warnings"]
    assert python["warnings"] == printed["warnings"]
