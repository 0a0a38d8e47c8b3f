"""Texts people and shops give the desk that it stores and signs (a customer's name and e-mail): refused with a 400
where no database or licence could hold them, rather than failing deep inside with a 500."""

from .errors import DeskError


def stored_text(value: str, what: str, largest: int) -> str:
    """`value` when it has at most `largest` characters, each one UTF-8 can write (no lone surrogate) and none a
    NUL (which PostgreSQL's texts and a licence's fields cannot hold)."""
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise DeskError(400, f"{what}: a text that UTF-8 can write (it holds a lone surrogate)") from None
    if len(value) > largest or "\0" in value:
        raise DeskError(400, f"{what}: at most {largest} characters, none of them NUL")
    return value
