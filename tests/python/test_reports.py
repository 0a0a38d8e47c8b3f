"""One report, three front ends: what `wren-code --json` prints, what libwren's wren_report_json gives (through
the package) and the package's objects agree on every field; and the package's numbers are wren.h's."""

import json
import os
import pathlib
import re
import subprocess

import pytest

import wren
from wren import _library

ROOT = pathlib.Path(__file__).resolve().parents[2]
TYPICAL = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"
OTHER_ADDRESS = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG"
OTHER_DISK_AND_ZONE = "FFKFFFFF000706C7417WAWCC4N7127457-UKWUKQUHKGSRKGMQKGKRU"
NO_SERIAL = "FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRU"
WRAPPED = "FFKFFFFF000706C7417WAWCC4N7\r\n127456-QKWUKQUHKGSRKGMQKGKRU"


def printed(*arguments):
    """What wren-code --json prints for these arguments (any exit status of an answer: 0 or 1)."""
    run = subprocess.run([os.environ["WREN_CODE"], "--json", *arguments], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    return json.loads(run.stdout)


def assert_every_field_reachable(report, fields):
    """Every field of the JSON is the report's: in `json` as printed, and by name as an attribute unless the
    package gives it a typed attribute of its own under another form."""
    assert report.json == fields
    for name, value in fields.items():
        assert name in typed_names(report) or getattr(report, name) == value, name


def typed_names(report):
    return {field.name for field in report.__dataclass_fields__.values()}


@pytest.mark.parametrize("code, repair", [
    (TYPICAL, False), (NO_SERIAL, False), (WRAPPED, False), (WRAPPED, True),
])
def test_a_decoded_code_is_one_report(code, repair):
    fields = printed(*(["--repair"] if repair else []), "--decode", code)
    report = wren.decode(code, repair=repair)
    assert_every_field_reachable(report, fields)
    assert report.os_version == fields["os_version"] and report.locale == fields["locale"]
    assert report.code == fields["machine_code"]
    assert report.damage == tuple((fields["damage"] or {}).get("steps", ()))


@pytest.mark.parametrize("old, new", [
    (TYPICAL, TYPICAL), (TYPICAL, OTHER_ADDRESS), (TYPICAL, OTHER_DISK_AND_ZONE), (TYPICAL, NO_SERIAL),
])
def test_a_comparison_is_one_report(old, new):
    fields = printed("--compare", old, new)
    comparison = wren.compare_codes(old, new)
    assert_every_field_reachable(comparison, fields)
    assert comparison.equal == fields["equal"]
    assert comparison.differing == wren.compare(old, new)
    for change, row in zip(comparison.pieces, fields["pieces"]):
        assert (change.piece.value, change.old, change.new, not change.differs, change.cause, change.hint) == \
            (row["piece"], row["old"], row["new"], row["same"], row["cause"], row["hint"])


@pytest.mark.parametrize("licensed, current, tolerate", [
    (TYPICAL, TYPICAL, ()),
    (TYPICAL, OTHER_ADDRESS, ("ip_address",)),
    (TYPICAL, OTHER_DISK_AND_ZONE, ("time_zone",)),
    (TYPICAL, NO_SERIAL, ()),
    (TYPICAL, WRAPPED, ()),
])
def test_a_match_is_one_report(licensed, current, tolerate):
    fields = printed("--match", licensed, current, *(["--tolerate", ",".join(tolerate)] if tolerate else []))
    match = wren.match(licensed, current, tolerate=tolerate)
    assert_every_field_reachable(match, fields)
    assert match.holds == fields["matches"] == bool(match)
    assert match.next_step == fields["next_step"]
    assert [(change.piece.value, change.old, change.new, change.tolerated, change.cause, change.hint)
            for change in match.changes] == \
        [(row["piece"], row["licensed"], row["current"], row["tolerated"], row["cause"], row["hint"])
         for row in fields["differing"]]
    assert match.differing == wren.compare(licensed, current)


def test_this_machine_is_one_report():
    fields = printed()
    report = wren.machine()
    assert_every_field_reachable(report, fields)
    assert {piece.value: text for piece, text in report.pieces.items()} == \
        {piece.value: fields[piece.value] for piece in wren.Piece}
    assert report.reasons == {piece: fields["reasons"][piece.value] for piece in wren.Piece}


def test_a_field_the_package_does_not_know_is_reached_by_name():
    report = wren.decode(TYPICAL)
    extended = type(report)(**{**{name: getattr(report, name) for name in typed_names(report)},
                               "json": {**report.json, "host_name": "build-7"}})
    assert extended.host_name == "build-7"
    with pytest.raises(AttributeError):
        extended.no_such_field  # noqa: B018


def test_a_piece_is_its_name():
    report = wren.decode(TYPICAL)
    assert report.pieces["ip_address"] == report.pieces[wren.Piece.IP_ADDRESS] == "192.168.1.20"
    assert wren.Piece("time_zone") is wren.Piece.TIME_ZONE and wren.Piece.TIME_ZONE == "time_zone"
    with pytest.raises(ValueError):
        wren.Piece("ip")


def header_enumerations():
    """Each `typedef enum NAME {...} NAME;` of wren.h as {member: number}, and its #define numbers."""
    header = (ROOT / "libwren" / "wren.h").read_text(encoding="utf-8")
    enumerations = {}
    for name, body in re.findall(r"typedef enum (\w+) \{(.*?)\} \1;", header, re.S):
        enumerations[name] = {member: int(number) for member, number in re.findall(r"(WREN_\w+) = (-?\d+)", body)}
    defines = {name: int(value) for name, value in re.findall(r"#define (WREN_\w+) \(?(-?\d+)", header)}
    return enumerations, defines


def test_the_packages_numbers_are_the_headers():
    enumerations, defines = header_enumerations()
    assert set(enumerations) == {"wren_status", "wren_piece", "wren_verdict", "wren_licence_field",
                                 "wren_host_field"}, "a new enumeration in wren.h needs its Python counterpart"
    status = {("OK" if m == "WREN_OK" else m.removeprefix("WREN_ERROR_")): n
              for m, n in enumerations["wren_status"].items()}
    assert status == {member.name: member.value for member in _library.Status}
    pieces = {m.removeprefix("WREN_PIECE_"): n for m, n in enumerations["wren_piece"].items() if m != "WREN_PIECE_COUNT"}
    assert pieces == {piece.name: piece.number for piece in wren.Piece}
    assert enumerations["wren_piece"]["WREN_PIECE_COUNT"] == len(wren.Piece)
    verdicts = {m.removeprefix("WREN_LICENCE_"): n for m, n in enumerations["wren_verdict"].items()}
    assert verdicts == {verdict.name: number for number, verdict in enumerate(wren.Verdict)}
    fields = {m.removeprefix("WREN_LICENCE_"): n for m, n in enumerations["wren_licence_field"].items()}
    assert fields == {member.name: member.value for member in _library.LicenceField}
    hosts = {m.removeprefix("WREN_HOST_"): n for m, n in enumerations["wren_host_field"].items()}
    assert hosts == {member.name: member.value for member in _library.HostField}
    assert defines["WREN_DECODE_REPAIR"] == _library.DECODE_REPAIR
    assert defines["WREN_NOW"] == _library.WREN_NOW
    assert defines["WREN_API_VERSION"] == _library.API_VERSION


def test_the_library_names_each_piece_as_the_package_does():
    lib = _library.library()
    assert [lib.wren_piece_name(piece.number).decode() for piece in wren.Piece] == [piece.value for piece in wren.Piece]
