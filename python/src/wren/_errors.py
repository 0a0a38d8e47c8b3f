"""The package's exceptions: one base class, wren.Error."""

from __future__ import annotations


class Error(Exception):
    """Every error this package raises."""


class LibraryNotFound(Error):
    """libwren could not be loaded; the message says where it was looked for."""


class LibraryTooOld(Error):
    """The libwren found is older than this package needs; the message names both versions."""


class NotACode(Error):
    """A text is not a machine code. `reason` says why; `position` is the character at fault, counted from 1 after
    white space around the code is dropped (0 for the whole text)."""

    def __init__(self, reason: str, position: int) -> None:
        super().__init__(f"not a machine code (character {position}): {reason}" if position else
                         f"not a machine code: {reason}")
        self.reason = reason
        self.position = position


class NotAKey(Error):
    """A text is not a Wren key of the kind asked for (a public key, or a secret key file's text)."""


class InvalidArgument(Error, ValueError):
    """An argument out of range: a date that is not one, or before the day of issue; a time outside 1970 to 9999;
    a text that holds a NUL character; a name that is no piece."""


class LibraryFault(Error):
    """libwren reported a fault of its own, or ran out of memory."""
