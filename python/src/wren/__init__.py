"""Wren for Python: machine codes and licences, over libwren (the C library) through ctypes.

Every rule is libwren's: this package only hands texts across. Texts are str both ways (UTF-8 inside); errors
are exceptions of one base class, wren.Error; every report the library makes is given back to it; the functions
may be called from several threads at once.

    >>> import wren
    >>> code = wren.machine_code()
    >>> wren.decode(code).pieces["os_code"]
    'XX'

The reports (wren.machine(), wren.decode(), wren.compare_codes(), wren.match()) are read from the JSON libwren
writes, the same that `wren-code --json` prints: `report.json` holds all of it, and a field without an attribute
of its own here is reached by its name all the same (`report.os_version`).
"""

from __future__ import annotations

import ctypes
import dataclasses
import datetime
import enum
import json as _json
import os
import stat
import types
from typing import Any, Iterable, Mapping, Optional, Union

from . import _library
from ._errors import (Error, InvalidArgument, LibraryFault, LibraryNotFound, LibraryTooOld, NotACode,
                      NotAKey)

__all__ = [
    "Error", "InvalidArgument", "LibraryFault", "LibraryNotFound", "LibraryTooOld", "NotACode", "NotAKey",
    "Piece", "Verdict", "Report", "Change", "Comparison", "Match", "Licence", "LicenceCheck", "KeyPair",
    "machine_code", "legacy_machine_code", "machine", "decode", "compare", "compare_codes", "match", "check_licence", "issue_licence",
    "key_pair", "read_secret_key", "open_secret_key",
    "library_version", "clear_name", "change_hint", "blank_address",
]

_Status = _library.Status
_OK = _Status.OK
_BUFFER_TOO_SMALL = _Status.BUFFER_TOO_SMALL


class Piece(str, enum.Enum):
    """The six pieces of a machine code, in the order they stand in it; the values are the names JSON uses, and a
    piece is equal to its name: `report.pieces["ip_address"]` is `report.pieces[Piece.IP_ADDRESS]`."""

    PROCESSOR_SIGNATURE = "processor_signature"
    DISK_SERIAL = "disk_serial"
    TIME_ZONE = "time_zone"
    OS_CODE = "os_code"
    LANGUAGE = "language"
    IP_ADDRESS = "ip_address"

    @property
    def number(self) -> int:
        """The piece's number in libwren (wren_piece)."""
        return list(Piece).index(self)


class Verdict(str, enum.Enum):
    """What a check of a licence found (wren_verdict), in wren_verdict's order; the values are the names JSON uses.
    CLOCK_BEHIND: genuine, but checked at a time more than a day before the licence's day of issue (a clock set
    back)."""

    HOLDS = "holds"
    OTHER_MACHINE = "other_machine"
    EXPIRED = "expired"
    OTHER_PRODUCT = "other_product"
    NOT_SIGNED_BY_KEY = "not_signed_by_key"
    NOT_A_LICENCE = "not_a_licence"
    CLOCK_BEHIND = "clock_behind"


@dataclasses.dataclass(frozen=True)
class Report:
    """A machine code with every piece. For this machine (wren.machine()) the processor signature and the drive
    serial are as read and `reasons` says why a piece fell back; for a decoded code they are as they stand in the
    code and there are no reasons."""

    code: str
    pieces: dict[Piece, str]
    reasons: dict[Piece, Optional[str]]
    disk: Optional[str] = None
    disk_serial_source: Optional[str] = None
    damage: tuple[str, ...] = ()
    """For a decoded code: what e-mail or a chat program did to the text, one step each ("a line break at
    character 29"); empty when nothing."""
    repaired_code: Optional[str] = None
    """The code without that damage, when it is one."""
    repaired: bool = False
    """Whether this report is of the repaired code (decode(..., repair=True))."""
    hypervisor: Optional[str] = None
    """For this machine: the hypervisor it runs under, as it names itself ("KVM", "VMware"), or None."""
    container: Optional[str] = None
    """For this machine: the container it runs in ("docker", "podman", "lxc", "wsl"), or None."""
    evidence: tuple[str, ...] = ()
    """What told the hypervisor or the container ("/.dockerenv")."""
    warnings: tuple[str, ...] = ()
    """For this machine: why its code may name a kind of machine rather than one (no drive serial, a loopback
    or default address, the default language)."""
    json: Mapping[str, Any] = dataclasses.field(default_factory=dict, repr=False, compare=False)
    """The whole report as libwren writes it, the same as `wren-code --json` prints."""

    def __getattr__(self, name: str) -> Any:
        return _field(self, name)


def _field(report: Any, name: str) -> Any:
    """A field of a report's JSON that has no attribute of its own."""
    fields = report.__dict__.get("json", {})
    if name.startswith("_") or name not in fields:
        raise AttributeError(f"{type(report).__name__} has no field {name!r}")
    return fields[name]


@dataclasses.dataclass(frozen=True)
class Change:
    """A piece of two codes side by side; for one that differs, its most likely cause ("changed",
    "damaged_in_transit", "drive_unreadable_now", "drive_unreadable_before", and "wren_1x_session" for a language or
    a zone that Wren 1.x read from this session or the customer's sent one) and a hint for a support desk."""

    piece: Piece
    old: str
    new: str
    differs: bool
    tolerated: bool = False
    cause: Optional[str] = None
    hint: Optional[str] = None


@dataclasses.dataclass(frozen=True)
class Comparison:
    """Two codes piece by piece, as `wren-code --compare` shows them."""

    equal: bool
    pieces: tuple[Change, ...]
    json: Mapping[str, Any] = dataclasses.field(default_factory=dict, repr=False, compare=False)

    @property
    def differing(self) -> frozenset[Piece]:
        return frozenset(change.piece for change in self.pieces if change.differs)

    def __getattr__(self, name: str) -> Any:
        return _field(self, name)


@dataclasses.dataclass(frozen=True)
class Match:
    """Whether a machine still holds a licence bound to a code, every piece that differs (`changes`: old is the
    licensed code's text, new the current one's), and what to do when it does not hold."""

    holds: bool
    differing: frozenset[Piece]
    changes: tuple[Change, ...] = ()
    next_step: Optional[str] = None
    json: Mapping[str, Any] = dataclasses.field(default_factory=dict, repr=False, compare=False)

    def __bool__(self) -> bool:
        return self.holds

    def __getattr__(self, name: str) -> Any:
        return _field(self, name)


@dataclasses.dataclass(frozen=True)
class Licence:
    """The fields of a licence that was read."""

    product: str
    licensee: str
    issued: datetime.date
    expires: Optional[datetime.date]
    code: str
    key_id: str
    tolerated: frozenset[Piece]
    # The fields beyond the fixed ones: the vendor's own ("order": "A-1001") and a later release's.
    fields: Mapping[str, str] = dataclasses.field(default_factory=dict, hash=False)


@dataclasses.dataclass(frozen=True)
class LicenceCheck:
    """A check's verdict, why (empty when it holds), the licence read (None when it is none), and the pieces that
    differ and are not tolerated (for Verdict.OTHER_MACHINE)."""

    verdict: Verdict
    reason: str
    licence: Optional[Licence]
    differing: frozenset[Piece]
    detail: Optional[str] = None
    """For a check of this machine's code: where the licence holds only as issued for the code Wren 1.x gave in
    this session (legacy_machine_code()), "holds: issued for the code this session gave before 2.0.0.0; re-issue
    it for the machine's code CODE"; for Verdict.OTHER_MACHINE where that reading gives the licensed language or
    zone, what happened ("language: probably a code of Wren 1.x, made from the session's LANG=..."). Else None."""

    @property
    def holds(self) -> bool:
        return self.verdict is Verdict.HOLDS

    def __bool__(self) -> bool:
        return self.holds


@dataclasses.dataclass(frozen=True)
class KeyPair:
    """An Ed25519 key pair: the text of a secret key file (keep it offline) and the public key."""

    secret_key: str
    public_key: str

    def __repr__(self) -> str:  # the secret never reaches a log through repr
        return f"KeyPair(secret_key=<hidden>, public_key={self.public_key!r})"


def _utf8(text: Optional[str], what: str, code: bool = False) -> Optional[bytes]:
    """`text` for libwren. A NUL character would end the text there, so a text that holds one is refused: as no
    machine code where a code is asked for (`code`), else as an invalid argument."""
    if text is None:
        return None
    if not isinstance(text, str):
        raise TypeError(f"{what} must be a str, not {type(text).__name__}")
    if "\0" in text:
        reason = f"{what}: the text holds a NUL character (U+0000) at {text.index(chr(0)) + 1}"
        if code:
            raise NotACode(reason, 0)
        raise InvalidArgument(reason)
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError as error:
        raise NotACode(f"{what}: the text holds a character UTF-8 cannot carry ({error.reason})", 0) from None


def _code(text: Optional[str], what: str) -> Optional[bytes]:
    return _utf8(text, what, code=True)


def _piece(piece: Union[Piece, str]) -> Piece:
    try:
        return Piece(piece)
    except ValueError:
        names = ", ".join(member.value for member in Piece)
        raise InvalidArgument(f"{piece!r} is not a piece; the pieces are {names}") from None


def _text(value: Optional[bytes]) -> Optional[str]:
    return None if value is None else value.decode("utf-8")


def _raise(status: int, error: Optional[_library.DecodeError] = None) -> None:
    lib = _library.library()
    reason = error.reason.decode("utf-8", "replace") if error is not None else ""
    if status == _Status.NOT_A_CODE or status == _Status.NOT_UTF8:
        raise NotACode(reason or _text(lib.wren_status_message(status)) or "", error.position if error else 0)
    if status == _Status.NOT_A_KEY:
        raise NotAKey(reason or _text(lib.wren_status_message(status)) or "")
    if status == _Status.INVALID_ARGUMENT:
        raise InvalidArgument(_text(lib.wren_status_message(status)) or "")
    if status == _Status.OUT_OF_MEMORY:
        raise MemoryError(_text(lib.wren_status_message(status)))
    raise LibraryFault(_text(lib.wren_status_message(status)) or f"status {status}")


def _mask(pieces: Iterable[Union[Piece, str]]) -> int:
    if isinstance(pieces, str):  # "ip_address" would be read a letter at a time
        raise InvalidArgument(f"tolerate takes a collection of pieces, such as [{pieces!r}], not one str")
    mask = 0
    for piece in pieces:
        mask |= 1 << _piece(piece).number
    return mask


def _pieces(mask: int) -> frozenset[Piece]:
    return frozenset(piece for piece in Piece if mask & (1 << piece.number))


def _report_json(handle: ctypes.c_void_p) -> dict[str, Any]:
    """A report's JSON, and the report given back to the library."""
    lib = _library.library()
    try:
        return _json.loads(_buffered(lambda buffer, size: lib.wren_report_json(handle, buffer, size)))
    finally:
        lib.wren_report_free(handle)


def _damage(fields: Optional[Mapping[str, Any]]) -> dict[str, Any]:
    if not fields:
        return {}
    return {"damage": tuple(fields["steps"]), "repaired_code": fields["repaired_code"],
            "repaired": fields["repaired"]}


def _machine_report(fields: dict[str, Any]) -> Report:
    virtualization = fields["virtualization"]
    return Report(code=fields["machine_code"], pieces={piece: fields[piece.value] for piece in Piece},
                  reasons={piece: fields["reasons"][piece.value] for piece in Piece},
                  disk=fields["disk"], disk_serial_source=fields["disk_serial_source"],
                  hypervisor=virtualization["hypervisor"], container=virtualization["container"],
                  evidence=tuple(virtualization["evidence"]), warnings=tuple(fields["warnings"]), json=fields)


def _decoded_report(fields: dict[str, Any]) -> Report:
    # The hardware pieces stand in a decoded code as the substitutions left them.
    coded = (Piece.PROCESSOR_SIGNATURE, Piece.DISK_SERIAL)
    return Report(code=fields["machine_code"],
                  pieces={piece: fields[("coded_" if piece in coded else "") + piece.value] for piece in Piece},
                  reasons={piece: None for piece in Piece}, json=fields, **_damage(fields["damage"]))


def library_version() -> str:
    """The version of the libwren in use ("2.0.0.0")."""
    return _text(_library.library().wren_version()) or ""


def machine_code() -> str:
    """This machine's code, exactly as the desktop program shows it."""
    return _buffered(_library.library().wren_machine_code)


def legacy_machine_code() -> str:
    """This machine's code by the rule of Wren 1.x in this process: on Linux the language and the zone of the
    environment (LC_ALL, else LC_MESSAGES, else LANG; TZ, else /etc/localtime) instead of the system's. A licence
    issued for it before 2.0.0.0 keeps holding here. On Windows it is machine_code()."""
    return _buffered(_library.library().wren_legacy_machine_code)


def machine() -> Report:
    """This machine's code with every piece, the disk, where its serial came from, and each probe's reason."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    status = lib.wren_report_machine(ctypes.byref(handle))
    if status != _OK:
        _raise(status)
    return _machine_report(_report_json(handle))


def decode(code: str, repair: bool = False) -> Report:
    """Takes a code apart (white space around it, Unicode's and a byte-order mark included, is ignored).
    Damage from e-mail or a chat program (line breaks, quoted-printable, zero-width and no-break spaces, "> "
    quote marks) is named in `damage`, with the code without it in `repaired_code`; with `repair` the report is
    of that repaired code. Raises NotACode with the reason and the position."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    error = _library.DecodeError()
    flags = _library.DECODE_REPAIR if repair else 0
    status = lib.wren_decode_pasted(_code(code, "code"), flags, ctypes.byref(handle), ctypes.byref(error))
    if status != _OK:
        _raise(status, error)
    return _decoded_report(_report_json(handle))


def compare(old: str, new: str) -> frozenset[Piece]:
    """The pieces in which two codes differ (empty when they are equal)."""
    lib = _library.library()
    differing = ctypes.c_uint(0)
    error = _library.DecodeError()
    status = lib.wren_compare(_code(old, "old"), _code(new, "new"), ctypes.byref(differing), ctypes.byref(error))
    if status != _OK:
        _raise(status, error)
    return _pieces(differing.value)


def compare_codes(old: str, new: str, repair: bool = False) -> Comparison:
    """Two codes piece by piece, as `wren-code --compare` shows them: each piece's texts, and for each that differs
    its likely cause and a hint. With `repair`, codes damaged in transit are read without the damage."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    error = _library.DecodeError()
    status = lib.wren_compare_report(_code(old, "old"), _code(new, "new"), _library.DECODE_REPAIR if repair else 0,
                                     ctypes.byref(handle), ctypes.byref(error))
    if status != _OK:
        _raise(status, error)
    fields = _report_json(handle)
    return Comparison(equal=fields["equal"],
                      pieces=tuple(Change(piece=Piece(row["piece"]), old=row["old"], new=row["new"],
                                          differs=not row["same"], cause=row["cause"], hint=row["hint"])
                                   for row in fields["pieces"]),
                      json=fields)


def match(licensed: str, current: str, tolerate: Iterable[Union[Piece, str]] = (), repair: bool = False) -> Match:
    """Whether `current` still holds the licence bound to `licensed`, every piece that differs being one of
    `tolerate` (pieces or their names, such as "ip_address"), with each change's cause and hint and what to do
    next, as `wren-code --match` says it. With `repair`, codes damaged in transit are read without the damage."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    error = _library.DecodeError()
    status = lib.wren_match_report(_code(licensed, "licensed"), _code(current, "current"), _mask(tolerate),
                                   _library.DECODE_REPAIR if repair else 0, ctypes.byref(handle),
                                   ctypes.byref(error))
    if status != _OK:
        _raise(status, error)
    fields = _report_json(handle)
    changes = tuple(Change(piece=Piece(row["piece"]), old=row["licensed"], new=row["current"], differs=True,
                           tolerated=row["tolerated"], cause=row["cause"], hint=row["hint"])
                    for row in fields["differing"])
    return Match(holds=fields["matches"], differing=frozenset(change.piece for change in changes), changes=changes,
                 next_step=fields["next_step"], json=fields)


def _buffered(call, error: Optional[_library.DecodeError] = None) -> str:
    """The text a function of the buffer rule writes, asked again with room enough."""
    size = ctypes.c_size_t(0)
    while True:
        buffer = ctypes.create_string_buffer(size.value) if size.value else None
        status = call(buffer, ctypes.byref(size))
        if status == _OK:
            return buffer.value.decode("utf-8")
        if status != _BUFFER_TOO_SMALL:
            _raise(status, error)


def blank_address(code: str) -> str:
    """`code` with its address piece blanked (the default "0.0.0.0"), every other piece as it stands: for erasing
    a person's data from the codes kept of their machines. Raises NotACode for a text that is no code."""
    lib = _library.library()
    error = _library.DecodeError()
    return _buffered(lambda buffer, size: lib.wren_code_address_blanked(_code(code, "code"), buffer, size,
                                                                         ctypes.byref(error)), error)


def clear_name(piece: Union[Piece, str], text: str) -> str:
    """A decoded piece's text in a few words: "UTC+8", "zh_CN", "Windows 7 (6.1)", "default"; "" where the text
    stands as it is (the hardware pieces)."""
    lib = _library.library()
    return _buffered(lambda buffer, size: lib.wren_piece_clear_name(_piece(piece).number, _utf8(text, "text"),
                                                                     buffer, size))


def change_hint(piece: Union[Piece, str], licensed: str, current: str) -> str:
    """What a change of `piece` from `licensed` to `current` most likely means and what to do, as a sentence for a
    support desk."""
    lib = _library.library()
    return _buffered(lambda buffer, size: lib.wren_piece_hint(_piece(piece).number, _utf8(licensed, "licensed"),
                                                               _utf8(current, "current"), buffer, size))


# The times a licence can speak of: from 1970 to the last second of 9999 (UTC).
_LAST_SECOND = 253402300799


def _seconds(at: Union[None, int, float, datetime.datetime]) -> int:
    if at is None:
        return _library.WREN_NOW
    if isinstance(at, datetime.datetime):
        if at.tzinfo is None:
            raise InvalidArgument("a time without a time zone is ambiguous; give it in UTC")
        seconds = int(at.timestamp())
    else:
        seconds = int(at)
    if not 0 <= seconds <= _LAST_SECOND:
        raise InvalidArgument(f"the time {at!r} is outside 1970-01-01 to 9999-12-31 (UTC)")
    return seconds


def _licence(handle: ctypes.c_void_p) -> Licence:
    lib = _library.library()
    field = lambda number: _text(lib.wren_licence_field_text(handle, number))  # noqa: E731
    fields = _library.LicenceField
    expires = field(fields.EXPIRES)
    names = [_text(lib.wren_licence_extra_name(handle, i)) or "" for i in range(lib.wren_licence_extra_count(handle))]
    extra = {name: _text(lib.wren_licence_field_named(handle, name.encode("utf-8"))) or "" for name in names}
    return Licence(product=field(fields.PRODUCT) or "", licensee=field(fields.LICENSEE) or "",
                   issued=datetime.date.fromisoformat(field(fields.ISSUED) or ""),
                   expires=datetime.date.fromisoformat(expires) if expires else None,
                   code=field(fields.CODE) or "", key_id=field(fields.KEY_ID) or "",
                   tolerated=_pieces(lib.wren_licence_tolerated(handle)), fields=types.MappingProxyType(extra))


def _licence_text(text: str) -> tuple[bytes, Optional[str]]:
    """A licence text for libwren, and why it is no licence where libwren cannot be given it: a NUL would end the
    text there, and a lone surrogate is no character UTF-8 can carry. Such a text goes as an empty one, so that
    the key and the code are still checked as for any text."""
    if not isinstance(text, str):
        raise TypeError(f"licence must be a str, not {type(text).__name__}")
    if "\0" in text:
        return b"", f"the text holds a NUL character (U+0000) at character {text.index(chr(0)) + 1}"
    try:
        return text.encode("utf-8"), None
    except UnicodeEncodeError as error:
        return b"", (f"the text holds a lone surrogate (U+{ord(text[error.start]):04X}) at character "
                     f"{error.start + 1}, which is not a character")


def check_licence(licence: str, public_key: str, product: Optional[str] = None, code: Optional[str] = None,
                  at: Union[None, int, float, datetime.datetime] = None) -> LicenceCheck:
    """Checks a licence text against the vendor's public key or keyring (one key a line, "#" comments), for
    `product` (None: any), this machine's code (or `code`), now (or `at`: seconds since 1970 UTC, or an aware
    datetime). Every verdict on the licence, a refusal too, is a LicenceCheck: any text that is no licence, one
    that holds a NUL or a lone surrogate among them, is Verdict.NOT_A_LICENCE. NotAKey for a public key or keyring
    that is none, NotACode for a `code` that is none, InvalidArgument for a time out of range or a product that
    holds a NUL."""
    lib = _library.library()
    verdict = ctypes.c_int(0)
    handle = ctypes.c_void_p()
    error = _library.DecodeError()
    text, why_not_a_licence = _licence_text(licence)
    status = lib.wren_licence_check(text, _utf8(public_key, "public key"),
                                    _utf8(product, "product"), _code(code, "code"), _seconds(at),
                                    ctypes.byref(verdict), ctypes.byref(handle), ctypes.byref(error))
    if status != _OK:
        _raise(status, error)
    try:
        read = _licence(handle) if handle.value else None
        differing = _pieces(lib.wren_licence_differing(handle)) if handle.value else frozenset()
        detail = _text(lib.wren_licence_detail(handle)) if handle.value else None
    finally:
        lib.wren_licence_free(handle)
    result = list(Verdict)[verdict.value]
    reason = "" if result is Verdict.HOLDS else why_not_a_licence or error.reason.decode("utf-8")
    return LicenceCheck(verdict=result, reason=reason, licence=read, differing=differing, detail=detail)


def issue_licence(secret_key: str, code: str, product: Optional[str] = None, licensee: Optional[str] = None,
                  expires: Union[None, str, datetime.date] = None, tolerate: Iterable[Union[Piece, str]] = (),
                  issued_at: Union[None, int, float, datetime.datetime] = None, repair: bool = False,
                  code_as_is: bool = False, fields: Optional[Mapping[str, str]] = None,
                  passphrase: Optional[str] = None) -> str:
    """A licence file's text for `code`, signed with `secret_key` (the text of a secret key file). `expires` is
    its last day (UTC). A code that e-mail damaged (a line break, a zero-width space) is refused with NotACode,
    since its licence would never hold, unless `repair` (sign it without the damage) or `code_as_is` (sign it as
    it stands). `fields` are the vendor's own (name: value; a name is lower-case letters, digits and "-", a letter
    first), signed with the rest and given back in `Licence.fields`. An encrypted secret key is opened with
    `passphrase` for this one signature (NotAKey when it does not open it). NotAKey for a secret key that is none;
    InvalidArgument for an expiry before the day of issue or a field name outside the rule."""
    if passphrase is not None:
        opened = _opened_secret_key(secret_key, passphrase)
        try:
            return issue_licence(opened.value.decode("ascii"), code, product=product, licensee=licensee,
                                 expires=expires, tolerate=tolerate, issued_at=issued_at, repair=repair,
                                 code_as_is=code_as_is, fields=fields)
        finally:
            ctypes.memset(opened, 0, len(opened))
    lib = _library.library()
    if repair and code_as_is:
        raise InvalidArgument("repair and code_as_is exclude each other")
    if isinstance(expires, datetime.date):
        expires = expires.isoformat()
    flags = (_library.ISSUE_REPAIR if repair else 0) | (_library.ISSUE_CODE_AS_IS if code_as_is else 0)
    size = ctypes.c_size_t(0)
    if fields is not None and not isinstance(fields, Mapping):
        raise InvalidArgument("fields is a mapping of names to values")
    extra = dict(fields or {})
    if not all(isinstance(name, str) and isinstance(value, str) for name, value in extra.items()):
        raise InvalidArgument("each field's name and value is a str")
    names = (ctypes.c_char_p * len(extra))(*[_utf8(name, "field name") for name in extra])
    values = (ctypes.c_char_p * len(extra))(*[_utf8(value, "field value") for value in extra.values()])
    arguments = (_utf8(secret_key, "secret key"), _code(code, "code"), flags, _utf8(product, "product"),
                 _utf8(licensee, "licensee"), _utf8(expires, "expires"), _mask(tolerate), _seconds(issued_at),
                 names, values, len(extra))
    while True:
        buffer = ctypes.create_string_buffer(size.value) if size.value else None
        status = lib.wren_licence_issue_fields(*arguments, buffer, ctypes.byref(size))
        if status == _OK:
            return buffer.value.decode("utf-8")
        if status == _Status.INVALID_ARGUMENT:
            raise InvalidArgument("no licence was issued: the expiry is before the day of issue, a field's name is "
                                  "outside the rule (lower-case letters, digits and \"-\", a letter first, not a "
                                  "fixed field's name) or given twice, or the licence would be larger than a reader "
                                  "takes (64 KiB: a shorter licensee or product)")
        if status == _Status.NOT_A_CODE:
            damaged = decode(code)  # raises NotACode itself for a text that is no code at all
            raise NotACode(f"the code looks damaged in transit ({damaged.damage[0]}); without the damage it reads "
                           f"{damaged.repaired_code}: give repair=True to sign that, or code_as_is=True to sign the "
                           "code as it stands", 0)
        if status != _BUFFER_TOO_SMALL:
            _raise(status)


def _opened_secret_key(secret_key: str, passphrase: Optional[str]) -> ctypes.Array:
    """The unencrypted key file text of an encrypted one, in a buffer the caller overwrites after use."""
    lib = _library.library()
    size = ctypes.c_size_t(0)
    error = _library.DecodeError()
    key, words = _utf8(secret_key, "secret key"), _utf8(passphrase, "passphrase")
    status = lib.wren_secret_key_open(key, words, None, ctypes.byref(size), ctypes.byref(error))
    if status != _BUFFER_TOO_SMALL:
        _raise(status, error)
    opened = ctypes.create_string_buffer(size.value)
    status = lib.wren_secret_key_open(key, words, opened, ctypes.byref(size), ctypes.byref(error))
    if status != _OK:
        _raise(status, error)
    return opened


def open_secret_key(secret_key: str, passphrase: Optional[str] = None) -> str:
    """The text of an unencrypted secret key file for `secret_key`, an encrypted one opened with `passphrase` (None
    for a key that is not encrypted), for a server that signs many licences: issue_licence(passphrase=...) spends
    Argon2id's half second on each. Keep the result in memory only. NotAKey for no secret key, or a passphrase
    that does not open it."""
    opened = _opened_secret_key(secret_key, passphrase)
    try:
        return opened.value.decode("ascii")
    finally:
        ctypes.memset(opened, 0, len(opened))


def read_secret_key(path: Union[str, "os.PathLike[str]"]) -> str:
    """The text of a secret key file, as `wren-licence` reads one: on POSIX a file that its group or others may
    read is refused (InvalidArgument, saying how to mend it), as ssh refuses such a key; so are a file that is not
    a regular file and one larger than any key file. The text is not checked here: issue_licence() does that."""
    # Opened without waiting (a pipe in its place would block) and held open while it is asked about and read.
    descriptor = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_BINARY", 0))
    try:
        status = os.fstat(descriptor)
        if not stat.S_ISREG(status.st_mode):
            raise InvalidArgument(f"{os.fspath(path)}: not a regular file")
        if os.name == "posix" and status.st_mode & 0o077:
            raise InvalidArgument(f"{os.fspath(path)}: the secret key may be read by others (mode "
                                  f"{stat.S_IMODE(status.st_mode):04o}); make it the owner's alone: chmod 600 "
                                  f"{os.fspath(path)}")
        text = os.read(descriptor, 4097)
    finally:
        os.close(descriptor)
    if len(text) > 4096:
        raise InvalidArgument(f"{os.fspath(path)}: larger than any secret key file")
    try:
        return text.decode("ascii")
    except UnicodeDecodeError:
        raise NotAKey(f"{os.fspath(path)} is not a Wren secret key") from None


def key_pair(passphrase: Optional[str] = None) -> KeyPair:
    """A new Ed25519 key pair; with `passphrase` the secret key file's text is encrypted with it (Argon2id and
    XChaCha20-Poly1305, libsodium's), as `wren-licence new-key` writes it. InvalidArgument for an empty passphrase
    or one over 1024 bytes."""
    lib = _library.library()
    secret_size = ctypes.c_size_t(0)
    public_size = ctypes.c_size_t(0)
    encoded = _utf8(passphrase, "passphrase")
    status = lib.wren_key_pair_encrypted(encoded, None, ctypes.byref(secret_size), None, ctypes.byref(public_size))
    if status != _BUFFER_TOO_SMALL:
        _raise(status)
    secret = ctypes.create_string_buffer(secret_size.value)
    public = ctypes.create_string_buffer(public_size.value)
    status = lib.wren_key_pair_encrypted(encoded, secret, ctypes.byref(secret_size), public, ctypes.byref(public_size))
    if status != _OK:
        _raise(status)
    pair = KeyPair(secret_key=secret.value.decode("ascii"), public_key=public.value.decode("ascii"))
    ctypes.memset(secret, 0, secret_size.value)
    return pair
