"""Upgrading from 1.x on one machine: a copy of /etc in a mount namespace set as an audit found real machines (a
desktop whose system locale is en_US.UTF-8 in Europe/Berlin with a German session, a container that sets only ENV
LANG and TZ), each session's 1.x pieces as wren-code 1.2.0.0 made them (tests/data/legacy-1.2). A licence issued
for the 1.x code holds there through wren-licence, libwren and Python with its detail, and says what happened
where it does not; and each warning about the system's settings names its true cause. WREN_CODE and WREN_LICENCE
name the programs."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

import wren
from etc_namespace import NOBODY, EtcCopy, System, namespaces_allowed

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "data" / "legacy-1.2"
sys.path.insert(0, str(FIXTURES))
from make_pieces import session_of, system_of  # noqa: E402

pytestmark = pytest.mark.skipif(not namespaces_allowed(), reason="no mount namespace for this process")

# What 2.0's rule gives each system of the fixtures: its own zone and language, whatever the session sets.
MACHINE_PIECES = {
    "default_locale=LANG=en_US.UTF-8;localtime=Europe/Berlin": {"time_zone": "1", "language": "409"},
    "-": {"time_zone": "0", "language": "0x804"},
}

LEGACY_DETAIL = "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code "
LEGACY_HINT = "probably a code of Wren 1.x, made "
RE_ISSUE = "; since 2.0.0.0 the system's setting is used: re-issue the licence for the current code"

PYTHON_CHECK = """
import json, sys, wren
check = wren.check_licence(open(sys.argv[2], encoding="utf-8").read(), sys.argv[1], product="Acme")
print(json.dumps({"legacy_code": wren.legacy_machine_code(), "machine_code": wren.machine_code(),
                  "verdict": check.verdict.value, "detail": check.detail, "reason": check.reason}))
"""


def fixtures():
    rows = [line.split("\t") for line in (FIXTURES / "pieces.tsv").read_text(encoding="utf-8").splitlines()
            if not line.startswith("#")]
    return {row[0]: row[1:] for row in rows}


CASES = fixtures()


@pytest.fixture(scope="module")
def vendor():
    pair = wren.key_pair()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="wren-upgrade-"))  # a user of the namespace reads it too
    folder.chmod(0o755)
    yield pair, folder
    shutil.rmtree(folder)


def licence_file(vendor, code, name):
    pair, folder = vendor
    path = folder / name
    path.write_text(wren.issue_licence(pair.secret_key, code, product="Acme"), encoding="utf-8")
    path.chmod(0o644)
    return str(path)


def json_of(finished):
    assert finished.returncode in (0, 1), finished.stderr
    return json.loads(finished.stdout)


def check_everywhere(etc, vendor, licence, session):
    """The check of `licence` through wren-licence (JSON and text) and through Python, in `session`."""
    public_key = vendor[0].public_key
    command = [os.environ["WREN_LICENCE"], "check", public_key, licence, "--product", "Acme"]
    as_json = json_of(etc.run(command + ["--json"], session))
    text = etc.run(command, session)
    python = json_of(etc.run([sys.executable, "-c", PYTHON_CHECK, public_key, licence], session))
    return as_json, text, python


@pytest.mark.parametrize("case", CASES)
def test_a_licence_of_1x_holds_where_its_code_was_made(case, vendor):
    system, session, time_zone, language = CASES[case]
    variables = session_of(session)
    with EtcCopy(system_of(system)) as etc:
        printed = json_of(etc.run([os.environ["WREN_CODE"], "--json"], variables))
        assert {piece: printed[piece] for piece in ("time_zone", "language")} == MACHINE_PIECES[system]
        legacy = printed["legacy"]
        assert (legacy["time_zone"], legacy["language"]) == (time_zone, language), "1.2.0.0's pieces"
        legacy_code = etc.run([os.environ["WREN_CODE"], "--legacy"], variables).stdout.strip()
        assert legacy_code == legacy["machine_code"]
        decoded = wren.decode(legacy_code)
        assert (decoded.pieces["time_zone"], decoded.pieces["language"]) == (time_zone, language)
        assert decoded.hardware_part == printed["hardware_part"]
        assert (decoded.pieces["os_code"], decoded.pieces["ip_address"]) == (printed["os_code"],
                                                                             printed["ip_address"])
        machine_code = printed["machine_code"]
        assert legacy["differs"] == (legacy_code != machine_code)
        detail = LEGACY_DETAIL + machine_code if legacy["differs"] else None

        as_json, text, python = check_everywhere(etc, vendor, licence_file(vendor, legacy_code, case), variables)
        assert (as_json["verdict"], as_json["detail"]) == ("holds", detail)
        assert text.returncode == 0
        assert text.stdout.splitlines()[0] == (f"The licence {detail}." if detail else "The licence holds.")
        assert (python["verdict"], python["detail"]) == ("holds", detail)
        assert (python["legacy_code"], python["machine_code"]) == (legacy_code, machine_code)

        match = json_of(etc.run([os.environ["WREN_CODE"], "--match", legacy_code, machine_code, "--json"], variables))
        assert (match["matches"], match["detail"], match["next_step"]) == (True, detail, None)

        # The vendor's side: elsewhere, with the customer's --json in place of the current code, the same answers.
        sent = json.dumps(printed)
        at_the_vendor = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        vendor_check = json_of(subprocess.run(
            [os.environ["WREN_LICENCE"], "check", vendor[0].public_key, licence_file(vendor, legacy_code, case),
             "--product", "Acme", "--code", sent, "--json"], env=at_the_vendor, capture_output=True, text=True))
        assert (vendor_check["verdict"], vendor_check["detail"]) == ("holds", detail)
        vendor_match = json_of(subprocess.run([os.environ["WREN_CODE"], "--match", legacy_code, sent, "--json"],
                                              env=at_the_vendor, capture_output=True, text=True))
        assert (vendor_match["matches"], vendor_match["detail"]) == (True, detail)
        for row in match["differing"]:
            assert row["cause"] == "wren_1x_session", row
            assert row["hint"].startswith(LEGACY_HINT) and row["hint"].endswith(RE_ISSUE), row
        compared = etc.run([os.environ["WREN_CODE"], "--compare", legacy_code, machine_code], variables).stdout
        assert ("Wren 1.x" in compared) == legacy["differs"]
        assert "changed this machine" not in compared


def hint_of(variable):
    return LEGACY_HINT + "from the session's " + variable + RE_ISSUE


@pytest.mark.parametrize("case", ["a German session on an English desktop", "a German session in Tokyo time",
                                  "a container with ENV LANG and TZ"])
def test_the_exception_is_the_sessions_language_and_zone_alone(case, vendor):
    system, session, _, _ = CASES[case]
    variables = session_of(session)
    with EtcCopy(system_of(system)) as etc:
        printed = json_of(etc.run([os.environ["WREN_CODE"], "--json"], variables))
        legacy_code = printed["legacy"]["machine_code"]
        # Another machine's hardware part beside this session's 1.x environment part: never held.
        other_hardware = "FFKFFFFF000706C7417WAWCC4N7127456" + legacy_code[len(printed["hardware_part"]):]
        as_json, text, python = check_everywhere(etc, vendor, licence_file(vendor, other_hardware, case + " other"),
                                                 variables)
        assert (as_json["verdict"], python["verdict"], text.returncode) == ("other_machine", "other_machine", 1)
        # What it says of the language and the zone: the 1.x reading, never a change of the machine.
        named = dict(variable.split("=", 1) for variable in session.split(" "))
        explained = [f"{piece}: " + hint_of(f"{variable}={named[variable]}")
                     for piece, variable in (("time_zone", "TZ"), ("language", "LANG"))
                     if printed["legacy"][piece] != printed[piece]]
        assert as_json["detail"] == "; ".join(explained)
        assert python["detail"] == as_json["detail"]
        assert "  " + as_json["detail"] + "\n" in text.stdout

        # The 1.x code of another session is not this session's: it does not hold here.
        with_other_session = licence_file(vendor, legacy_code, case + " session")
        french = session_of(CASES["a French session on an English desktop"][1])
        as_json, _, python = check_everywhere(etc, vendor, with_other_session, french)
        assert (as_json["verdict"], python["verdict"], as_json["detail"]) == ("other_machine", "other_machine", None)

        match = json_of(etc.run([os.environ["WREN_CODE"], "--match", other_hardware, printed["machine_code"],
                                 "--json"], variables))
        assert match["matches"] is False
        causes = {row["piece"]: row["cause"] for row in match["differing"]}
        assert causes["language"] == "wren_1x_session" and causes["processor_signature"] == "changed"
        assert match["next_step"].startswith("Next: the licensed code is the one Wren 1.x made from the session's")


def user_can_run_the_build():
    return os.geteuid() == 0 and subprocess.run([os.environ["WREN_CODE"], "--version"], user=NOBODY, group=NOBODY,
                                                extra_groups=[], capture_output=True).returncode == 0


BERLIN = "default_locale=LANG=en_US.UTF-8;localtime=Europe/Berlin"
ATLANTIS = "/usr/share/zoneinfo/Nowhere/Atlantis"
UNREADABLE = "may not be read by this user (permission denied; its mode is 0600): a user who may read it, root " \
             "among them, composes another code"

# Each warning and reason about the system's settings, with its true cause: the system, the session, whether a
# user (not root) runs it, and what the report must say: a warning (warning:...), a piece's reason
# (reason:PIECE:...), a piece (piece:PIECE:...), or a text no warning may hold (never:...).
WARNINGS = {
    "a dangling /etc/localtime is UTC, and says so": (
        System(default_locale="LANG=en_US.UTF-8\n", localtime="link:" + ATLANTIS), {}, False,
        ["piece:time_zone:0",
         f"warning:/etc/localtime points to {ATLANTIS}, which does not exist: UTC is used, as the C library uses it"]),
    "TZ beside a dangling /etc/localtime names UTC, not the missing zone": (
        System(default_locale="LANG=en_US.UTF-8\n", localtime="link:" + ATLANTIS), {"TZ": "Asia/Tokyo"}, False,
        [f"warning:TZ=Asia/Tokyo here; the code uses the system's time zone, UTC (/etc/localtime points to "
         f"{ATLANTIS}, which does not exist); a program"]),
    "an /etc/localtime that is no zone file is UTC, and says so": (
        System(default_locale="LANG=en_US.UTF-8\n", localtime="text:no zone here\n"), {}, False,
        ["piece:time_zone:0", "warning:/etc/localtime is no zone file: UTC is used, as the C library uses it"]),
    "an unknown locale is named as such": (
        System(default_locale="LANG=xx_YY\n", localtime="Europe/Berlin"), {}, False,
        ['reason:language:the system locale "xx_YY" (/etc/default/locale) is no locale Wren knows a Windows '
         'language identifier for',
         'warning:the language is the default 0x804, which many machines share: the system locale "xx_YY"']),
    "the C locale names no language": (
        System(default_locale="LANG=C.UTF-8\n", localtime="Europe/Berlin"), {}, False,
        ["reason:language:the system locale is C.UTF-8 (/etc/default/locale), which names no language"]),
    "no locale at all": (
        System(localtime="Europe/Berlin"), {"LANG": "en_US.UTF-8"}, False,
        ["reason:language:no system locale is set (neither /etc/locale.conf nor /etc/default/locale exists)"]),
    "a locale file that sets neither variable": (
        System(locale_conf="LC_CTYPE=de_DE.UTF-8\n", localtime="Europe/Berlin"), {}, False,
        ["reason:language:the locale file /etc/locale.conf names no locale: it sets neither LC_MESSAGES nor LANG"]),
    "an /etc/locale.conf a user may not read": (
        System(locale_conf="LANG=de_DE.UTF-8\n", localtime="Europe/Berlin", modes={"locale.conf": 0o600}), {}, True,
        ["reason:language:the locale file /etc/locale.conf " + UNREADABLE]),
    "root reads that /etc/locale.conf": (
        System(locale_conf="LANG=de_DE.UTF-8\n", localtime="Europe/Berlin", modes={"locale.conf": 0o600}), {}, False,
        ["piece:language:407"]),
    "a copied /etc/localtime a user may not read": (
        System(default_locale="LANG=en_US.UTF-8\n", localtime="copy:Europe/Berlin", modes={"localtime": 0o600}), {},
        True, ["reason:time_zone:the time zone file /etc/localtime " + UNREADABLE]),
    "Debian's /etc/default/locale honours LC_ALL": (
        System(default_locale="LANG=en_US.UTF-8\nLC_MESSAGES=fr_FR.UTF-8\nLC_ALL=ja_JP.UTF-8\n",
               localtime="Europe/Berlin"), {}, False, ["piece:language:411"]),
    "systemd's /etc/locale.conf keeps its rule without LC_ALL": (
        System(locale_conf="LANG=en_US.UTF-8\nLC_ALL=ja_JP.UTF-8\n", localtime="Europe/Berlin"), {}, False,
        ["piece:language:409"]),
    "a session's own language is never said to be every program's": (
        system_of(BERLIN), {"LANG": "de_DE.UTF-8", "TZ": "Asia/Tokyo"}, False,
        ["never:as every program on this machine does",
         "warning:LANG=de_DE.UTF-8 here; the code uses the system's language, en_US.UTF-8; a program started "
         "without this session's settings (a service, another user's) gets it too, and Wren 1.x used this "
         "session's (wren-code --legacy)"]),
}


@pytest.mark.parametrize("case", WARNINGS)
def test_each_warning_names_its_true_cause(case):
    system, session, as_user, expected = WARNINGS[case]
    if as_user and not user_can_run_the_build():
        pytest.skip("no user of this machine can run the build")
    with EtcCopy(system) as etc:
        report = json_of(etc.run([os.environ["WREN_CODE"], "--json"], session, NOBODY if as_user else None))
    for expectation in expected:
        kind, _, rest = expectation.partition(":")
        if kind == "warning":
            assert any(warning.startswith(rest) for warning in report["warnings"]), (rest, report["warnings"])
        elif kind == "never":
            assert not any(rest in warning for warning in report["warnings"]), report["warnings"]
        else:
            piece, _, text = rest.partition(":")
            assert (report["reasons"] if kind == "reason" else report)[piece] == text, (expectation, report)
