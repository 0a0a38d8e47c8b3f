"""Finding, loading and declaring libwren: the one place that knows the C interface's signatures."""

from __future__ import annotations

import ctypes
import enum
import os
import pathlib
import sys
import threading

from ._errors import LibraryNotFound, LibraryTooOld

# The interface this package was written for: libwren's interface version, and the lowest release it accepts (the
# reports as JSON, and on Linux codes that are the machine's, not the session's); the functions it calls are
# checked for by name when the library loads.
API_VERSION = 1
LOWEST_VERSION = (2, 0, 0, 0)
DECODE_REPAIR = 1
ISSUE_REPAIR = 1
ISSUE_CODE_AS_IS = 2

WREN_NOW = -1


# The numbers of wren.h's enumerations, by their names there less the prefix; a test holds them against the header.
class Status(enum.IntEnum):
    """wren_status (WREN_OK, WREN_ERROR_...)."""

    OK = 0
    INVALID_ARGUMENT = 1
    BUFFER_TOO_SMALL = 2
    NOT_UTF8 = 3
    NOT_A_CODE = 4
    OUT_OF_MEMORY = 5
    INTERNAL = 6
    NOT_A_KEY = 7


class HostField(enum.IntEnum):
    """wren_host_field (WREN_HOST_...)."""

    HYPERVISOR = 0
    CONTAINER = 1
    EVIDENCE = 2


class LicenceField(enum.IntEnum):
    """wren_licence_field (WREN_LICENCE_...)."""

    PRODUCT = 0
    LICENSEE = 1
    ISSUED = 2
    EXPIRES = 3
    CODE = 4
    KEY_ID = 5
    TOLERATED = 6


class DecodeError(ctypes.Structure):
    _fields_ = [("position", ctypes.c_size_t), ("reason", ctypes.c_char * 256)]


def _candidates() -> list[str]:
    """Where libwren may be, in the order tried: WREN_LIBRARY, the system's loader (the packages' libwren1, or
    wren.dll beside the program on Windows), and a build tree of the source this package sits in."""
    given = os.environ.get("WREN_LIBRARY")
    if given:
        return [given]
    if sys.platform == "win32":
        names = ["wren.dll"]
    else:
        names = ["libwren.so.1"]
    tree = pathlib.Path(__file__).resolve().parents[3] / "build" / "default" / "libwren" / "libwren.so.1"
    if tree.exists():
        names.append(str(tree))
    return names


def _declare(lib: ctypes.CDLL) -> None:
    c_char_p, c_size_t, c_int, c_uint, c_void_p = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                                    ctypes.c_uint, ctypes.c_void_p)
    size_p = ctypes.POINTER(c_size_t)
    error_p = ctypes.POINTER(DecodeError)
    signatures = {
        "wren_status_message": (c_char_p, [c_int]),
        "wren_piece_name": (c_char_p, [c_int]),
        "wren_version": (c_char_p, []),
        "wren_api_version": (c_int, []),
        "wren_machine_code": (c_int, [c_char_p, size_p]),
        "wren_report_machine": (c_int, [ctypes.POINTER(c_void_p)]),
        "wren_decode": (c_int, [c_char_p, ctypes.POINTER(c_void_p), error_p]),
        "wren_report_code": (c_char_p, [c_void_p]),
        "wren_report_piece": (c_char_p, [c_void_p, c_int]),
        "wren_report_reason": (c_char_p, [c_void_p, c_int]),
        "wren_report_disk": (c_char_p, [c_void_p]),
        "wren_report_disk_serial_source": (c_char_p, [c_void_p]),
        "wren_report_free": (None, [c_void_p]),
        "wren_compare": (c_int, [c_char_p, c_char_p, ctypes.POINTER(c_uint), error_p]),
        "wren_match": (c_int, [c_char_p, c_char_p, c_uint, ctypes.POINTER(c_int), ctypes.POINTER(c_uint), error_p]),
        "wren_verdict_message": (c_char_p, [c_int]),
        "wren_licence_check": (c_int, [c_char_p, c_char_p, c_char_p, c_char_p, ctypes.c_longlong,
                                       ctypes.POINTER(c_int), ctypes.POINTER(c_void_p), error_p]),
        "wren_licence_field_text": (c_char_p, [c_void_p, c_int]),
        "wren_licence_tolerated": (c_uint, [c_void_p]),
        "wren_licence_differing": (c_uint, [c_void_p]),
        "wren_licence_free": (None, [c_void_p]),
        "wren_licence_issue": (c_int, [c_char_p, c_char_p, c_char_p, c_char_p, c_char_p, c_uint, ctypes.c_longlong,
                                       c_char_p, size_p]),
        "wren_key_pair": (c_int, [c_char_p, size_p, c_char_p, size_p]),
        "wren_decode_pasted": (c_int, [c_char_p, c_uint, ctypes.POINTER(c_void_p), error_p]),
        "wren_report_damage": (c_char_p, [c_void_p]),
        "wren_report_repaired_code": (c_char_p, [c_void_p]),
        "wren_report_was_repaired": (c_int, [c_void_p]),
        "wren_piece_clear_name": (c_int, [c_int, c_char_p, c_char_p, size_p]),
        "wren_piece_hint": (c_int, [c_int, c_char_p, c_char_p, c_char_p, size_p]),
        "wren_report_host": (c_char_p, [c_void_p, c_int]),
        "wren_report_warnings": (c_char_p, [c_void_p]),
        "wren_report_json": (c_int, [c_void_p, c_char_p, size_p]),
        "wren_compare_report": (c_int, [c_char_p, c_char_p, c_uint, ctypes.POINTER(c_void_p), error_p]),
        "wren_match_report": (c_int, [c_char_p, c_char_p, c_uint, c_uint, ctypes.POINTER(c_void_p), error_p]),
        "wren_licence_issue_code": (c_int, [c_char_p, c_char_p, c_uint, c_char_p, c_char_p, c_char_p, c_uint,
                                            ctypes.c_longlong, c_char_p, size_p]),
        "wren_licence_field_named": (c_char_p, [c_void_p, c_char_p]),
        "wren_key_pair_encrypted": (c_int, [c_char_p, c_char_p, size_p, c_char_p, size_p]),
        "wren_secret_key_open": (c_int, [c_char_p, c_char_p, c_char_p, size_p, error_p]),
        "wren_licence_extra_count": (ctypes.c_size_t, [c_void_p]),
        "wren_licence_extra_name": (c_char_p, [c_void_p, ctypes.c_size_t]),
        "wren_licence_issue_fields": (c_int, [c_char_p, c_char_p, c_uint, c_char_p, c_char_p, c_char_p, c_uint,
                                              ctypes.c_longlong, ctypes.POINTER(c_char_p), ctypes.POINTER(c_char_p),
                                              ctypes.c_size_t, c_char_p, size_p]),
        "wren_legacy_machine_code": (c_int, [c_char_p, size_p]),
        "wren_licence_detail": (c_char_p, [c_void_p]),
        "wren_code_address_blanked": (c_int, [c_char_p, c_char_p, size_p, error_p]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


def _version_tuple(text: str) -> tuple[int, ...]:
    try:
        return tuple(int(part) for part in text.split("."))
    except ValueError:
        return ()


_lock = threading.Lock()
_library: ctypes.CDLL | None = None


def library() -> ctypes.CDLL:
    """libwren, loaded and checked once per process."""
    global _library
    with _lock:
        if _library is not None:
            return _library
        tried = []
        for candidate in _candidates():
            try:
                lib = ctypes.CDLL(candidate)
            except OSError as error:
                tried.append(f"{candidate} ({error})")
                continue
            break
        else:
            raise LibraryNotFound("libwren was not found; tried: " + "; ".join(tried) +
                                  ". Install libwren1, or set WREN_LIBRARY to the library's path.")
        if not hasattr(lib, "wren_version") or not hasattr(lib, "wren_api_version"):
            raise LibraryTooOld(f"{candidate} is not libwren (it has no wren_version)")
        lib.wren_version.restype = ctypes.c_char_p
        lib.wren_api_version.restype = ctypes.c_int
        version = lib.wren_version().decode("utf-8", "replace")
        api = lib.wren_api_version()
        if api != API_VERSION or _version_tuple(version) < LOWEST_VERSION:
            wanted = ".".join(str(part) for part in LOWEST_VERSION)
            raise LibraryTooOld(f"{candidate} is libwren {version} (interface {api}); this package needs libwren "
                                f"{wanted} or later of interface {API_VERSION}")
        try:
            _declare(lib)
        except AttributeError as error:
            raise LibraryTooOld(f"{candidate} (libwren {version}) lacks a function this package calls: {error}")
        _library = lib
        return lib
