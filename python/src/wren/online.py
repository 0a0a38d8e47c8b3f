"""Wren online: a product activates, keeps and renews its licence at the vendor's licence desk.

    >>> import wren.online
    >>> start = wren.online.ensure("https://licences.example.com", "acme.licence", KEYRING, "Acme Editor",
    ...                            order_key=key_the_customer_entered)
    >>> print(start.message)

`activate` and `renew` are one request each (retried within their time); `ensure` is the one call a product makes
at start-up. A refusal, a queue or a desk out of reach is an answer, never an exception: only bad arguments raise
(wren.InvalidArgument). HTTP is the standard library's (urllib, with the system's CA store and the environment's
proxies); the rules of licences are libwren's.
"""

from __future__ import annotations

import dataclasses
import datetime
import email.utils
import http.client
import ipaddress
import json
import os
import random
import ssl
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from typing import Optional, Union

import wren

__all__ = ["Answer", "Start", "activate", "renew", "ensure", "OUTCOMES", "STATES"]

# What a request to the desk came to. "unavailable" is every "try again later" that is not a queue: no answer
# (refused, timed out, no route, a secure channel that failed), 429, or the desk's own 5xx.
OUTCOMES = ("activated", "reissued", "transferred", "renewed", "queued", "refused", "unavailable")
# What ensure found; the first three and "offline" let the product run.
STATES = ("licensed", "renewed", "offline", "needs_activation", "waiting_for_staff", "refused", "expired",
          "clock_behind")
RUNS = frozenset({"licensed", "renewed", "offline"})

# The sentence for the user in each state.
MESSAGES = {
    "licensed": "This computer is licensed{days}.",
    "renewed": "The licence was renewed{days}.",
    "offline": "The licence desk cannot be reached just now; the licence stays in force{days}.",
    "needs_activation": "This computer needs a licence: open {page_url} in a browser, enter the order key and "
                        "this computer's code {code}, and save the licence it gives as {licence_file}.",
    "waiting_for_staff": "Every seat of the order is taken: the request waits for the vendor's staff; start the "
                         "program again once they have answered.",
    "refused": "The licence desk refused a licence for this computer: {reason}",
    "expired": "The licence ended on {expires}, and it could not be renewed: {reason}",
    "clock_behind": "This computer's clock is behind (it shows {now}, but a licence held here at {seen}): set the "
                    "clock right and start the program again.",
}

DAY = 24 * 60 * 60
LARGEST_ANSWER = 256 * 1024  # a licence is at most 64 KiB
ATTEMPTS = 4
FIRST_BACKOFF = 0.25  # seconds; doubled for each further attempt, with full jitter
STATE_SUFFIX = ".state"
_USER_AGENT = "wren-online (Python)"


@dataclasses.dataclass(frozen=True)
class Answer:
    """What the desk answered to an activation or a renewal: `outcome` (one of OUTCOMES), the licence's text
    (None unless one was issued), the HTTP status (None when no answer came), `retry_after` (seconds, from a 429's
    or a 503's Retry-After, else None) and the reason (the desk's words for a refusal or a queue, or what failed)."""

    outcome: str
    licence: Optional[str]
    status: Optional[int]
    retry_after: Optional[int]
    reason: str

    @property
    def issued(self) -> bool:
        return self.licence is not None


@dataclasses.dataclass(frozen=True)
class Start:
    """What ensure found: `state` (one of STATES), the licence in force (its text, or None), its `check`, the
    `days_left` (today counted; None for a licence without a last day), this machine's `code` and the customers'
    `page_url` (for the offline path), and `message`, the sentence for the user."""

    state: str
    licence: Optional[str]
    check: Optional[wren.LicenceCheck]
    days_left: Optional[int]
    code: str
    page_url: str
    message: str

    @property
    def may_run(self) -> bool:
        return self.state in RUNS


def activate(desk_url: str, order_key: str, *, code: Optional[str] = None, timeout: float = 10,
             allow_http: bool = False) -> Answer:
    """Asks the desk at `desk_url` for a licence of the order `order_key` for `code` (this machine's by default).
    The call ends within `timeout` seconds, retries included. Plain http:// is for loopback only, unless
    `allow_http`."""
    base = _desk_url(desk_url, allow_http)
    if not isinstance(order_key, str) or not order_key.strip():
        raise wren.InvalidArgument("order_key: the order's key is needed")
    return _exchange(base + "/api/v1/activations", {"order_key": order_key.strip(), "code": _this_code(code)},
                     _timeout(timeout))


def renew(desk_url: str, licence: str, *, code: Optional[str] = None, timeout: float = 10,
          allow_http: bool = False) -> Answer:
    """Asks the desk at `desk_url` for a fresh licence in place of `licence`, for `code` (this machine's current
    code by default: the desk re-issues for it). As activate, the call ends within `timeout`."""
    base = _desk_url(desk_url, allow_http)
    if not isinstance(licence, str) or not licence.strip():
        raise wren.InvalidArgument("licence: a licence's text is needed")
    return _exchange(base + "/api/v1/renewals", {"licence": licence, "code": _this_code(code)}, _timeout(timeout))


def ensure(desk_url: str, licence_file: Union[str, os.PathLike], keyring: str, product: str, *,
           order_key: Optional[str] = None, renew_days: int = 7, timeout: float = 5,
           allow_http: bool = False) -> Start:
    """The call a product makes at start-up. Reads `licence_file` and checks it offline against `keyring`, for
    `product` and this machine; activates with `order_key` when there is no licence for this machine; renews one
    that ends within `renew_days` days (a renewal that fails leaves it in force to its last day); stores every new
    licence atomically; and guards against a clock turned back (in a state file beside the licence)."""
    base = _desk_url(desk_url, allow_http)
    path = os.fspath(licence_file)
    if not isinstance(renew_days, int) or isinstance(renew_days, bool) or renew_days < 0:
        raise wren.InvalidArgument("renew_days: a number of days, 0 or more")
    timeout = _timeout(timeout)
    code = wren.machine_code()
    start = _Starting(base + "/", code, path)
    now = time.time()
    text = _read(path)
    seen = _last_seen(path)
    check = wren.check_licence(text, keyring, product=product, code=code, at=now) if text is not None else None

    latest = max([seen or 0.0] + ([_day_start(check.licence.issued)] if check and check.licence else []))
    if now < latest - DAY:
        return start.state("clock_behind", check, now=_utc(now), seen=_utc(latest))

    if check is not None and check.holds:
        _note_seen(path, now, seen)
        left = _days_left(check.licence, now)
        if left is None or left > renew_days:
            return start.state("licensed", check, text=text)
        answer = renew(base, text, code=code, timeout=timeout, allow_http=allow_http)
        renewed = start.stored(answer, keyring, product, "renewed")
        if renewed is not None:
            return renewed
        # Still in force to its last day: the desk is tried again at the next start.
        return start.state("offline" if answer.outcome == "unavailable" else "licensed", check, text=text)

    if check is not None and check.verdict is wren.Verdict.EXPIRED:
        answer = renew(base, text, code=code, timeout=timeout, allow_http=allow_http)
        renewed = start.stored(answer, keyring, product, "renewed")
        return renewed or start.state("expired", check, expires=check.licence.expires.isoformat(),
                                      reason=_why_not(answer))

    # No licence, or one for another machine, product or vendor: activation, online or by the customers' page.
    if order_key is None:
        return start.state("needs_activation", None)
    answer = activate(base, order_key, code=code, timeout=timeout, allow_http=allow_http)
    activated = start.stored(answer, keyring, product, "licensed")
    if activated is not None:
        return activated
    if answer.outcome == "queued":
        return start.state("waiting_for_staff", None)
    if answer.outcome == "refused":
        return start.state("refused", None, reason=answer.reason)
    return start.state("needs_activation", None)


class _Starting:
    """What ensure knows of this start: the page for the offline path, the machine's code, the licence file."""

    def __init__(self, page_url: str, code: str, path: str):
        self.page_url, self.code, self.path = page_url, code, path

    def state(self, state: str, check: Optional[wren.LicenceCheck], text: Optional[str] = None, **words) -> Start:
        left = _days_left(check.licence, time.time()) if check is not None and check.holds else None
        days = "" if left is None else f" ({left} day{'s' if left != 1 else ''} left)"
        message = MESSAGES[state].format(days=days, page_url=self.page_url, code=self.code,
                                         licence_file=self.path, **words)
        return Start(state=state, licence=text, check=check, days_left=left, code=self.code,
                     page_url=self.page_url, message=message)

    def stored(self, answer: Answer, keyring: str, product: str, state: str) -> Optional[Start]:
        """The state after an answer that carries a licence that holds here, once it is stored; None otherwise."""
        if answer.licence is None:
            return None
        now = time.time()
        check = wren.check_licence(answer.licence, keyring, product=product, code=self.code, at=now)
        if not check.holds:
            return None
        try:
            store_atomically(self.path, answer.licence)
            _note_seen(self.path, now, _last_seen(self.path))
        except OSError:
            pass  # a folder the product may not write to: the licence holds for this run all the same
        return self.state(state, check, text=answer.licence)


def _why_not(answer: Answer) -> str:
    if answer.outcome == "unavailable":
        return f"the licence desk cannot be reached ({answer.reason})"
    if answer.licence is not None:
        return "the desk's licence does not hold on this computer"
    return answer.reason


# --- the requests


def _exchange(url: str, body: dict, timeout: float) -> Answer:
    """One POST of `body`, retried with exponential backoff and full jitter while the answer says "later" and the
    time allows; a 429's or 503's Retry-After is honoured when it fits in the time left, else answered."""
    deadline = time.monotonic() + timeout
    data = json.dumps(body).encode("utf-8")
    answer = Answer("unavailable", None, None, None, "no attempt fitted in the time")
    for attempt in range(ATTEMPTS):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        answer = _once(url, data, left)
        if answer.outcome != "unavailable" or attempt == ATTEMPTS - 1:
            break
        pause = random.uniform(0, FIRST_BACKOFF * 2 ** attempt)
        if answer.retry_after is not None:
            pause = answer.retry_after
        if time.monotonic() + pause >= deadline:
            break
        time.sleep(pause)
    return answer


class _NoRedirects(urllib.request.HTTPRedirectHandler):
    """A redirect is answered as it stands: a POST is never re-sent elsewhere (nor to plain HTTP)."""

    def redirect_request(self, *arguments, **named):
        return None


def _opener() -> urllib.request.OpenerDirector:
    # The environment's proxies (ProxyHandler), the system's CA store and host names checked.
    return urllib.request.build_opener(_NoRedirects(),
                                       urllib.request.HTTPSHandler(context=ssl.create_default_context()))


def _once(url: str, data: bytes, timeout: float) -> Answer:
    request = urllib.request.Request(url, data=data, method="POST", headers={
        "Content-Type": "application/json", "Accept": "application/json", "User-Agent": _USER_AGENT})
    try:
        with _opener().open(request, timeout=timeout) as reply:
            return _answer(reply.status, reply.headers, reply.read(LARGEST_ANSWER + 1))
    except urllib.error.HTTPError as error:
        with error:
            return _answer(error.code, error.headers, error.read(LARGEST_ANSWER + 1))
    except (OSError, http.client.HTTPException, ValueError) as error:  # refused, timed out, TLS; a torn answer
        reason = getattr(error, "reason", None) or error
        return Answer("unavailable", None, None, None, str(reason) or type(reason).__name__)


def _answer(status: int, headers, raw: bytes) -> Answer:
    fields = _json_object(raw)
    retry_after = _retry_after(headers.get("Retry-After"))
    said = fields.get("error") if isinstance(fields.get("error"), str) else ""
    if status == 429 or status >= 500:
        return Answer("unavailable", None, status, retry_after, said or f"the desk answered HTTP {status}")
    if status in (200, 201):
        outcome, licence = fields.get("outcome"), fields.get("licence")
        if outcome in ("activated", "reissued", "transferred", "renewed") and isinstance(licence, str):
            return Answer(outcome, licence, status, None, "")
        return Answer("unavailable", None, status, None, "the answer is not a licence desk's")
    if status == 409 and fields.get("outcome") == "queued":
        return Answer("queued", None, status, retry_after, said)
    return Answer("refused", None, status, None, said or f"the desk answered HTTP {status}")


def _json_object(raw: bytes) -> dict:
    if len(raw) > LARGEST_ANSWER:
        return {}
    try:
        parsed = json.loads(raw.decode("utf-8"))
    except ValueError:
        return {}
    return parsed if isinstance(parsed, dict) else {}


def _retry_after(value: Optional[str]) -> Optional[int]:
    """Retry-After as seconds from now: a number of seconds, or an HTTP date."""
    if value is None:
        return None
    value = value.strip()
    if value.isdigit():
        return int(value)
    try:
        when = email.utils.parsedate_to_datetime(value)
    except (TypeError, ValueError):
        return None
    if when.tzinfo is None:
        when = when.replace(tzinfo=datetime.timezone.utc)
    return max(0, int((when - datetime.datetime.now(datetime.timezone.utc)).total_seconds() + 0.999))


def _desk_url(desk_url: str, allow_http: bool) -> str:
    """The desk's address without a trailing "/": https, or http to loopback (or anywhere with `allow_http`)."""
    if not isinstance(desk_url, str):
        raise wren.InvalidArgument("desk_url: the desk's address (https://...) is needed")
    parts = urllib.parse.urlsplit(desk_url.strip())
    if parts.scheme not in ("https", "http") or not parts.hostname or parts.query or parts.fragment:
        raise wren.InvalidArgument(f"desk_url: {desk_url!r} is not an address such as https://licences.example.com")
    if parts.scheme == "http" and not allow_http and not _loopback(parts.hostname):
        raise wren.InvalidArgument(f"desk_url: {desk_url!r} is plain HTTP to another machine, which anyone on the "
                                   "way may read and change: use https://")
    return urllib.parse.urlunsplit(parts).rstrip("/")


def _loopback(host: str) -> bool:
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def _timeout(timeout: float) -> float:
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or not 0 < timeout <= 3600:
        raise wren.InvalidArgument("timeout: seconds, more than 0 and at most 3600")
    return float(timeout)


def _this_code(code: Optional[str]) -> str:
    if code is None:
        return wren.machine_code()
    return wren.decode(code).code  # NotACode for a text that is none


# --- the licence file and its state file


def store_atomically(path: str, text: str) -> None:
    """Writes `text` to `path` so that a reader, or a start after a crash, finds the old file or the new one whole:
    a file beside it (readable by this user alone), written and flushed to the disk, then renamed over it."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, scratch = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".", suffix=".new")
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(text.encode("utf-8"))
            file.flush()
            os.fsync(file.fileno())
        os.replace(scratch, path)
    except BaseException:
        if os.path.exists(scratch):
            os.unlink(scratch)
        raise
    if hasattr(os, "O_DIRECTORY"):  # the rename itself reaches the disk
        folder_handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(folder_handle)
        finally:
            os.close(folder_handle)


def _read(path: str) -> Optional[str]:
    try:
        with open(path, "rb") as file:
            return file.read(LARGEST_ANSWER).decode("utf-8", "replace")
    except FileNotFoundError:
        return None


def _last_seen(path: str) -> Optional[float]:
    """The latest time a licence held here, from the state file beside the licence (None without one)."""
    try:
        recorded = json.loads(_read(path + STATE_SUFFIX) or "{}").get("last_held")
    except (ValueError, AttributeError):
        return None
    return float(recorded) if isinstance(recorded, (int, float)) and not isinstance(recorded, bool) else None


def _note_seen(path: str, now: float, seen: Optional[float]) -> None:
    if seen is None or now > seen:
        try:
            store_atomically(path + STATE_SUFFIX, json.dumps({"last_held": int(now)}) + "\n")
        except OSError:
            pass  # a folder the product may not write to keeps the licence good; the guard is then the issue date


def _days_left(licence: wren.Licence, now: float) -> Optional[int]:
    if licence.expires is None:
        return None
    today = datetime.datetime.fromtimestamp(now, datetime.timezone.utc).date()
    return (licence.expires - today).days + 1


def _day_start(day: datetime.date) -> float:
    return datetime.datetime(day.year, day.month, day.day, tzinfo=datetime.timezone.utc).timestamp()


def _utc(seconds: float) -> str:
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
