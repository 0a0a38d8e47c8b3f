"""The Python package over the C library: the golden table, comparisons and matches, pasted codes, every licence
verdict, a library missing or too old, threads, and no leak. WREN_LIBRARY names the built libwren;
WREN_CODE the Linux wren-code (the reference for decoded pieces); WREN_OLD_LIBRARY a library of release 1.0.0.1."""

import concurrent.futures
import datetime
import json
import os
import pathlib
import resource
import subprocess
import sys

import pytest

import wren

ROOT = pathlib.Path(__file__).resolve().parents[2]
TYPICAL = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"
OTHER_ADDRESS = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG"
OTHER_DISK = "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRU"
ISSUED = int(datetime.datetime(2026, 12, 15, tzinfo=datetime.timezone.utc).timestamp())


def golden_codes():
    rows = (ROOT / "tests" / "data" / "golden_codes.tsv").read_text(encoding="utf-8").splitlines()
    return [row.split("\t")[7] for row in rows if row and not row.startswith("#")]


@pytest.mark.parametrize("code", golden_codes())
def test_the_golden_table_decodes_to_the_c_librarys_pieces(code):
    report = wren.decode(code)
    reference = json.loads(subprocess.run([os.environ["WREN_CODE"], "--json", "--decode", code],
                                          capture_output=True, check=True, text=True).stdout)
    assert report.code == reference["machine_code"]
    for piece in wren.Piece:
        coded = piece in (wren.Piece.PROCESSOR_SIGNATURE, wren.Piece.DISK_SERIAL)
        assert report.pieces[piece] == reference[("coded_" if coded else "") + piece.value], piece
    assert all(reason is None for reason in report.reasons.values())


@pytest.mark.parametrize("old, new, differing", [
    (TYPICAL, TYPICAL, set()),
    (TYPICAL, OTHER_ADDRESS, {wren.Piece.IP_ADDRESS}),
    (TYPICAL, OTHER_DISK, {wren.Piece.DISK_SERIAL}),
])
def test_compare_and_match(old, new, differing):
    assert wren.compare(old, new) == differing
    assert wren.match(old, new).holds == (not differing)
    assert wren.match(old, new, tolerate=differing).holds
    assert wren.match(old, new, tolerate=[piece.value for piece in differing]).differing == differing


@pytest.mark.parametrize("pasted", [
    TYPICAL + "\r\n", "\u00a0" + TYPICAL + "\u00a0", "\ufeff" + TYPICAL, "\u3000" + TYPICAL + "\t",
])
def test_a_code_pasted_from_e_mail_is_the_code(pasted):
    assert wren.decode(pasted).code == TYPICAL
    assert wren.match(TYPICAL, pasted).holds


def test_not_a_code_says_why_and_where():
    with pytest.raises(wren.NotACode) as raised:
        wren.decode(TYPICAL[:-1] + "1")
    assert raised.value.position == len(TYPICAL)
    assert "digit" in raised.value.reason
    with pytest.raises(wren.NotACode) as raised:
        wren.compare("nonsense", TYPICAL)
    assert raised.value.reason.startswith("old code")
    with pytest.raises(wren.NotACode) as raised:
        wren.match(TYPICAL, "nonsense")
    assert raised.value.reason.startswith("current code")
    with pytest.raises(wren.Error):
        wren.decode(TYPICAL[:20] + "\ud800" + TYPICAL[20:])  # a lone surrogate is no text


def test_a_code_damaged_by_mail_is_named_and_repaired_only_when_asked():
    wrapped = TYPICAL[:28] + "=\r\n" + TYPICAL[28:]
    as_pasted = wren.decode(wrapped)
    assert as_pasted.damage == ('a quoted-printable soft line break ("=" at the end of a line) at character 29',)
    assert as_pasted.repaired_code == TYPICAL and not as_pasted.repaired
    assert as_pasted.code != TYPICAL
    repaired = wren.decode(wrapped, repair=True)
    assert repaired.code == TYPICAL and repaired.repaired
    assert wren.decode(TYPICAL).damage == () and wren.decode(TYPICAL).repaired_code is None


@pytest.mark.parametrize("licensed, holds", [
    ("FFKFFFFF000706C7417WAW=41CC4N-QKWUKQUHKGSRKGMQKGKRU", True),    # the text with the zero-width space removed
    ("FFKFFFFF000706C7417WAWACC4N-QKWUKQUHKGSRKGMQKGKRU", False),     # read as quoted-printable too: uncertain
])
def test_a_text_with_two_readings_holds_plainly_only_through_the_certain_one(licensed, holds):
    matched = wren.match(licensed, "FFKFFFFF000706C7417WAW=41CC\u200b4N-QKWUKQUHKGSRKGMQKGKRU", repair=True)
    assert matched.holds is holds
    assert matched.holds_if_repair_right is (not holds)


def test_clear_names_and_hints():
    assert wren.clear_name(wren.Piece.LANGUAGE, "804") == "zh_CN"
    assert wren.clear_name("time_zone", "-5") == "UTC-5"
    assert wren.clear_name(wren.Piece.DISK_SERIAL, "WA") == ""
    assert "administrator" in wren.change_hint(wren.Piece.DISK_SERIAL, "WAWCC4N7127456", "")
    assert "in transit" in wren.change_hint("disk_serial", "WAWCC4N7127456", "WAWCC4N71\n27456")


def test_a_blanked_address_leaves_every_other_piece():
    other_address = TYPICAL[:-1] + "G"
    blanked = wren.blank_address(other_address)
    assert wren.decode(blanked).pieces[wren.Piece.IP_ADDRESS] == "0.0.0.0"
    assert wren.compare(other_address, blanked) == {wren.Piece.IP_ADDRESS}
    assert wren.blank_address(TYPICAL) == blanked == wren.blank_address(blanked)
    with pytest.raises(wren.NotACode, match="processor signature"):
        wren.blank_address("nonsense")


@pytest.fixture(scope="module")
def vendor():
    pair = wren.key_pair()
    licence = wren.issue_licence(pair.secret_key, TYPICAL, product="Acme", licensee="Example 有限公司",
                                 expires=datetime.date(2027, 1, 31), tolerate={wren.Piece.IP_ADDRESS},
                                 issued_at=ISSUED)
    return pair, licence


def test_a_licence_holds_and_gives_its_fields(vendor):
    pair, licence = vendor
    check = wren.check_licence(licence, pair.public_key, product="Acme", code=TYPICAL, at=ISSUED)
    assert check and check.verdict is wren.Verdict.HOLDS and check.reason == ""
    assert check.licence == wren.Licence(product="Acme", licensee="Example 有限公司",
                                         issued=datetime.date(2026, 12, 15), expires=datetime.date(2027, 1, 31),
                                         code=TYPICAL, key_id=check.licence.key_id,
                                         tolerated=frozenset({wren.Piece.IP_ADDRESS}))
    assert "<hidden>" in repr(pair) and pair.secret_key not in repr(pair)


@pytest.mark.parametrize("change, verdict", [
    ({"code": OTHER_ADDRESS}, wren.Verdict.HOLDS),
    ({"code": OTHER_DISK}, wren.Verdict.OTHER_MACHINE),
    ({"at": ISSUED + 60 * 86400}, wren.Verdict.EXPIRED),
    ({"at": datetime.datetime(2027, 1, 31, 23, 59, tzinfo=datetime.timezone.utc)}, wren.Verdict.HOLDS),
    ({"product": "Other"}, wren.Verdict.OTHER_PRODUCT),
    ({"licence": "altered"}, wren.Verdict.NOT_SIGNED_BY_KEY),
    ({"key": "another"}, wren.Verdict.NOT_SIGNED_BY_KEY),
    ({"licence": "Dear customer"}, wren.Verdict.NOT_A_LICENCE),
    ({"at": ISSUED - 86400}, wren.Verdict.HOLDS),
    ({"at": ISSUED - 86400 - 1}, wren.Verdict.CLOCK_BEHIND),
    ({"at": 0, "code": OTHER_DISK}, wren.Verdict.CLOCK_BEHIND),
])
def test_every_verdict(vendor, change, verdict):
    pair, licence = vendor
    text = {"altered": licence.replace("Example", "Exemple"), None: licence}.get(change.get("licence"),
                                                                               change.get("licence"))
    key = wren.key_pair().public_key if change.get("key") else pair.public_key
    check = wren.check_licence(text, key, product=change.get("product", "Acme"), code=change.get("code", TYPICAL),
                               at=change.get("at", ISSUED))
    assert check.verdict is verdict, check.reason
    assert bool(check) == (verdict is wren.Verdict.HOLDS)
    if verdict is wren.Verdict.OTHER_MACHINE:
        assert check.differing == {wren.Piece.DISK_SERIAL}
    if verdict is not wren.Verdict.HOLDS:
        assert check.reason
    if verdict is wren.Verdict.CLOCK_BEHIND:
        assert check.reason == "the clock is behind this licence: it was issued on 2026-12-15"
        assert check.licence.issued == datetime.date(2026, 12, 15) and check.differing == frozenset()


@pytest.mark.parametrize("text, named", [
    ("", "no line \"-----BEGIN WREN LICENCE-----\""),
    ("ab\0c", "U+0000) at character 3"),
    ("{licence}\0junk", "U+0000"),
    ("{start}\0{end}", "U+0000"),
    ("\ud800", "U+D800) at character 1"),
    ("{start}\udce9{end}", "U+DCE9"),
    ("{licence}\udfff", "U+DFFF"),
    ("Dear customer \ud83d", "U+D83D) at character 15"),
    ("x" * 70000, "larger than any licence"),
])
def test_any_text_that_is_no_licence_is_that_verdict_never_an_exception(vendor, text, named):
    pair, licence = vendor
    middle = len(licence) // 2
    text = text.format(licence=licence, start=licence[:middle], end=licence[middle:]) if "{" in text else text
    check = wren.check_licence(text, pair.public_key, product="Acme", code=TYPICAL, at=ISSUED)
    assert check.verdict is wren.Verdict.NOT_A_LICENCE and not check
    assert named in check.reason, check.reason
    assert check.licence is None and check.differing == frozenset()


@pytest.mark.parametrize("arguments, error", [
    ({"public_key": "not a key"}, wren.NotAKey),
    ({"code": "no code"}, wren.NotACode),
    ({"code": TYPICAL + "\0"}, wren.NotACode),
    ({"at": -5}, wren.InvalidArgument),
])
def test_a_text_that_is_no_licence_still_raises_for_a_bad_key_code_or_time(vendor, arguments, error):
    pair, _ = vendor
    for text in ("\0", "\ud800"):
        with pytest.raises(error):
            wren.check_licence(text, **{"public_key": pair.public_key, "code": TYPICAL, "at": ISSUED, **arguments})


def test_fields_of_the_vendors_own_are_signed_and_read_back(vendor):
    pair, _ = vendor
    fields = {"order": "A-1001", "seats": "5", "note": "有限公司 \\ \x1b"}
    licence = wren.issue_licence(pair.secret_key, TYPICAL, product="Acme", fields=fields, issued_at=ISSUED)
    assert "\nformat: 2\n" in licence and "\norder: A-1001\n" in licence
    check = wren.check_licence(licence, pair.public_key, product="Acme", code=TYPICAL, at=ISSUED)
    assert check.verdict is wren.Verdict.HOLDS and dict(check.licence.fields) == fields
    altered = wren.check_licence(licence.replace("A-1001", "A-1002"), pair.public_key, code=TYPICAL, at=ISSUED)
    assert altered.verdict is wren.Verdict.NOT_SIGNED_BY_KEY
    plain = wren.check_licence(wren.issue_licence(pair.secret_key, TYPICAL, issued_at=ISSUED), pair.public_key,
                               code=TYPICAL, at=ISSUED)
    assert plain.licence.fields == {}
    for bad in ({"Order": "1"}, {"code": "x"}, {"": "x"}, {"a" * 41: "x"}, {"order": 5}, [("order", "1")]):
        with pytest.raises(wren.InvalidArgument):
            wren.issue_licence(pair.secret_key, TYPICAL, fields=bad)
    with pytest.raises(wren.InvalidArgument):
        wren.issue_licence(pair.secret_key, TYPICAL, fields={"order": "A\0B"})


def test_a_secret_key_at_rest_opens_with_its_passphrase_alone(tmp_path):
    pair = wren.key_pair(passphrase="correct horse")
    assert pair.secret_key.startswith("wren-ed25519-secret:encrypted:argon2id:")
    licence = wren.issue_licence(pair.secret_key, TYPICAL, product="Acme", passphrase="correct horse",
                                 issued_at=ISSUED)
    assert wren.check_licence(licence, pair.public_key, code=TYPICAL, at=ISSUED).holds
    with pytest.raises(wren.NotAKey, match="^the passphrase does not open this secret key") as wrong:
        wren.issue_licence(pair.secret_key, TYPICAL, product="Acme", passphrase="Correct horse")
    assert "orrect horse" not in str(wrong.value)
    with pytest.raises(wren.NotAKey):
        wren.issue_licence(pair.secret_key, TYPICAL, product="Acme")  # encrypted, and no passphrase given
    with pytest.raises(wren.InvalidArgument):
        wren.key_pair(passphrase="")
    opened = wren.open_secret_key(pair.secret_key, "correct horse")
    assert opened.startswith("wren-ed25519-secret:") and "encrypted" not in opened
    assert wren.check_licence(wren.issue_licence(opened, TYPICAL, issued_at=ISSUED), pair.public_key, code=TYPICAL,
                              at=ISSUED).holds
    with pytest.raises(wren.NotAKey, match="its passphrase is needed"):
        wren.open_secret_key(pair.secret_key)

    key_file = tmp_path / "vendor.key"
    key_file.write_text(pair.secret_key, encoding="ascii")
    key_file.chmod(0o644)
    with pytest.raises(wren.InvalidArgument, match="may be read by others \\(mode 0644\\).*chmod 600"):
        wren.read_secret_key(key_file)
    key_file.chmod(0o600)
    assert wren.read_secret_key(key_file) == pair.secret_key
    with pytest.raises(wren.InvalidArgument, match="not a regular file"):
        wren.read_secret_key(tmp_path)


def test_a_keyring_holds_what_any_of_its_keys_signed(vendor):
    pair, licence = vendor
    other = wren.key_pair()
    keyring = f"# the new key\n{other.public_key}\n\n# the old one, while its licences live\n{pair.public_key}\n"
    assert wren.check_licence(licence, keyring, product="Acme", code=TYPICAL, at=ISSUED).verdict is wren.Verdict.HOLDS
    refused = wren.check_licence(licence, other.public_key + "\n", product="Acme", code=TYPICAL, at=ISSUED)
    assert refused.verdict is wren.Verdict.NOT_SIGNED_BY_KEY
    with pytest.raises(wren.NotAKey, match="^line 2: the key of line 1 again"):
        wren.check_licence(licence, f"{pair.public_key}\n{pair.public_key}")


def test_keys_and_dates_that_are_none(vendor):
    pair, _ = vendor
    with pytest.raises(wren.NotAKey):
        wren.check_licence("x", "ssh-ed25519 AAAA")
    with pytest.raises(wren.NotAKey):
        wren.issue_licence(pair.public_key, TYPICAL)
    with pytest.raises(wren.NotAKey, match="^this is the secret key; give the public key") as given:
        wren.check_licence("x", pair.secret_key)
    assert pair.secret_key.strip().split(":", 1)[1] not in str(given.value)
    with pytest.raises(wren.InvalidArgument):
        wren.issue_licence(pair.secret_key, TYPICAL, expires="2026-12-14", issued_at=ISSUED)
    with pytest.raises(wren.NotACode):
        wren.issue_licence(pair.secret_key, "nonsense")


IN_A_SESSION = """
import json, sys, wren
pair = wren.key_pair()
legacy, machine = wren.legacy_machine_code(), wren.machine_code()
check = wren.check_licence(wren.issue_licence(pair.secret_key, legacy, product="Acme"), pair.public_key)
print(json.dumps({"legacy": legacy, "machine": machine, "verdict": check.verdict.value, "detail": check.detail}))
"""


@pytest.mark.skipif(sys.platform == "win32", reason="Windows codes never followed the environment")
def test_the_code_of_1x_follows_the_sessions_language_and_zone_and_its_licence_holds_here():
    environment = dict(os.environ, LANG="de_DE.UTF-8", TZ="Asia/Tokyo")
    for name in ("LC_ALL", "LC_MESSAGES"):
        environment.pop(name, None)
    answer = json.loads(subprocess.run([sys.executable, "-c", IN_A_SESSION], capture_output=True, text=True,
                                       env=environment, check=True).stdout)
    legacy, machine = wren.decode(answer["legacy"]), wren.decode(answer["machine"])
    assert (legacy.pieces[wren.Piece.LANGUAGE], legacy.pieces[wren.Piece.TIME_ZONE]) == ("407", "9")
    assert wren.compare(answer["legacy"], answer["machine"]) <= {wren.Piece.LANGUAGE, wren.Piece.TIME_ZONE}
    assert legacy.hardware_part == machine.hardware_part
    expected = None if answer["legacy"] == answer["machine"] else (
        "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code "
        + answer["machine"])
    assert (answer["verdict"], answer["detail"]) == ("holds", expected)


def run_with_library(library, code):
    environment = dict(os.environ, WREN_LIBRARY=library, PYTHONPATH=str(ROOT / "python" / "src"))
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=environment)


def test_a_missing_library_is_named():
    result = run_with_library("/nowhere/libwren.so.1", "import wren; wren.machine_code()")
    assert "LibraryNotFound" in result.stderr and "/nowhere/libwren.so.1" in result.stderr


def test_a_library_too_old_is_refused_naming_both_versions():
    result = run_with_library(os.environ["WREN_OLD_LIBRARY"], "import wren; wren.decode('x')")
    assert "LibraryTooOld" in result.stderr
    assert "1.0.0.1" in result.stderr and "2.0.0.0" in result.stderr


def test_eight_threads_decode_and_match(vendor):
    pair, licence = vendor

    def work(round_number):
        for _ in range(200):
            assert wren.decode(TYPICAL).code == TYPICAL
            assert wren.match(TYPICAL, OTHER_ADDRESS, tolerate={"ip_address"}).holds
            assert wren.check_licence(licence, pair.public_key, code=TYPICAL, at=ISSUED).holds
        return round_number

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        assert sorted(pool.map(work, range(8))) == list(range(8))


def test_reports_and_licences_are_given_back(vendor):
    pair, licence = vendor

    def rounds(count):
        for _ in range(count):
            wren.decode(TYPICAL)
            wren.check_licence(licence, pair.public_key, code=TYPICAL, at=ISSUED)
            try:
                wren.decode("nonsense")
            except wren.NotACode:
                pass

    rounds(2000)  # whatever the allocator keeps for itself is taken here
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    rounds(20000)
    grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    # Each round makes two reports and a licence record of some hundred bytes: a leak would be megabytes.
    assert grown_kib < 2048, f"the process grew by {grown_kib} KiB over 20000 rounds"


def test_this_machine_says_where_it_runs_as_wren_code_does():
    report = wren.machine()
    printed = json.loads(subprocess.run([os.environ["WREN_CODE"], "--json"], check=True, capture_output=True,
                                        text=True).stdout)
    assert report.hypervisor == printed["virtualization"]["hypervisor"]
    assert report.container == printed["virtualization"]["container"]
    assert list(report.evidence) == printed["virtualization"]["evidence"]
    assert list(report.warnings) == printed["warnings"]
    assert wren.decode(report.code).warnings == () and wren.decode(report.code).hypervisor is None


@pytest.mark.parametrize("call, error", [
    (lambda pair, licence: wren.check_licence(licence, pair.public_key, product="Acme\0Other", code=TYPICAL,
                                              at=ISSUED), wren.InvalidArgument),
    (lambda pair, licence: wren.issue_licence(pair.secret_key, TYPICAL, product="Acme\0 Trial"), wren.InvalidArgument),
    (lambda pair, licence: wren.issue_licence(pair.secret_key, TYPICAL, licensee="A\0B"), wren.InvalidArgument),
    (lambda pair, licence: wren.decode(TYPICAL + "\0junk"), wren.NotACode),
    (lambda pair, licence: wren.match(TYPICAL, TYPICAL + "\0"), wren.NotACode),
    (lambda pair, licence: wren.check_licence(licence, pair.public_key, code=TYPICAL, at=2**64 + 1),
     wren.InvalidArgument),
    (lambda pair, licence: wren.check_licence(licence, pair.public_key, code=TYPICAL, at=-5), wren.InvalidArgument),
    (lambda pair, licence: wren.issue_licence(pair.secret_key, TYPICAL, issued_at=253402300800), wren.InvalidArgument),
    (lambda pair, licence: wren.issue_licence(pair.secret_key, TYPICAL, licensee="x" * 70000), wren.InvalidArgument),
    (lambda pair, licence: wren.clear_name("ip", "192.168.1.20"), wren.InvalidArgument),
    (lambda pair, licence: wren.change_hint("disk", "A", "B"), wren.InvalidArgument),
    (lambda pair, licence: wren.match(TYPICAL, OTHER_ADDRESS, tolerate="ip_address"), wren.InvalidArgument),
])
def test_nothing_is_cut_wrapped_or_read_a_letter_at_a_time(vendor, call, error):
    pair, licence = vendor
    with pytest.raises(error) as raised:
        call(pair, licence)
    assert isinstance(raised.value, wren.Error)
    if error is wren.InvalidArgument:
        assert isinstance(raised.value, ValueError)


def test_the_edges_of_the_times_a_licence_speaks_of_are_taken(vendor):
    pair, licence = vendor
    assert wren.check_licence(licence, pair.public_key, code=TYPICAL, at=ISSUED).holds
    assert wren.issue_licence(pair.secret_key, TYPICAL, issued_at=0)
    assert wren.check_licence(licence, pair.public_key, code=TYPICAL, at=253402300799).verdict is wren.Verdict.EXPIRED


def test_a_code_mail_damaged_is_signed_only_as_the_vendor_chooses(vendor):
    pair, _ = vendor
    wrapped = TYPICAL[:27] + "\r\n" + TYPICAL[27:]
    with pytest.raises(wren.NotACode) as refused:
        wren.issue_licence(pair.secret_key, wrapped, product="Acme")
    assert "line break at character 28" in refused.value.reason and TYPICAL in refused.value.reason
    repaired = wren.issue_licence(pair.secret_key, wrapped, product="Acme", repair=True, issued_at=ISSUED)
    assert wren.check_licence(repaired, pair.public_key, product="Acme", code=TYPICAL, at=ISSUED).holds
    as_is = wren.issue_licence(pair.secret_key, wrapped, product="Acme", code_as_is=True, issued_at=ISSUED)
    assert not wren.check_licence(as_is, pair.public_key, product="Acme", code=TYPICAL, at=ISSUED).holds
    with pytest.raises(wren.InvalidArgument):
        wren.issue_licence(pair.secret_key, wrapped, repair=True, code_as_is=True)
    assert wren.issue_licence(pair.secret_key, TYPICAL, product="Acme")  # a clean code needs no choice
