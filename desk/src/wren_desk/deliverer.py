"""The deliverer: sends what the outbox holds, each delivery at least once, and none of a desk's requests waits on
it. Webhooks are POSTed, signed (webhooks.py); mails go through the vendor's mail server (smtplib). A delivery
that fails is tried again after about 5 s, 30 s and 2 minutes, then with a doubling wait (with jitter, at most
6 hours) until it has waited 3 days, then it has failed; staff may deliver it again. Deliveries to one endpoint of
one order go in order: one being retried holds back that order's later events to that endpoint.

Each delivery is claimed for a lease before it is sent, in a transaction of its own (on PostgreSQL with SELECT
... FOR UPDATE SKIP LOCKED, so that several deliverers on one database never claim one row at once), renewed while
it is sent, and settled after: a deliverer killed mid-delivery leaves its claim to run out, and the delivery is
sent again."""

import contextlib
import datetime
import email.message
import email.utils
import json
import logging
import os
import random
import smtplib
import ssl
import threading
import urllib.error
import urllib.request
from typing import Optional

import sqlalchemy as sa

from . import schema, webhooks
from .errors import DeskError
from .outbox import iso

FIRST_RETRIES = (5, 30, 120)  # seconds after the first, second and third failure
LONGEST_WAIT = 6 * 3600
GIVE_UP_AFTER = datetime.timedelta(days=3)
TIMEOUT = 10  # seconds for an answer, or for a mail server
# How long a claim lasts unless its deliverer renews it (every third of it, while it sends): a deliverer killed
# mid-delivery leaves a claim that runs out within this, and one that waits on a slow endpoint keeps its own.
LEASE = datetime.timedelta(seconds=60)
SMTP_SECURITY = ("starttls", "tls", "none")

log = logging.getLogger("wren_desk.deliverer")


def retry_wait(failures: int, jitter: random.Random) -> float:
    """Seconds until the next try after `failures` failures in a row."""
    if failures <= len(FIRST_RETRIES):
        return FIRST_RETRIES[failures - 1]
    doubled = min(FIRST_RETRIES[-1] * 2 ** (failures - len(FIRST_RETRIES)), LONGEST_WAIT)
    return doubled * jitter.uniform(0.5, 1.0)


class _NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *arguments):
        return None  # a 3xx is an answer like any other that is not 2xx: not delivered


# Straight to the endpoint, never through a proxy of the environment, and never following a redirect.
_OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}), _NoRedirects())


def check_smtp(smtp: dict) -> dict:
    """The setting `smtp`, sound, or a refusal naming what is wrong."""
    if not isinstance(smtp, dict) or not smtp.get("host") or not smtp.get("from"):
        raise ValueError("smtp: a host and a from address are needed")
    unknown = set(smtp) - {"host", "port", "security", "user", "password_file", "from", "ca_file"}
    if unknown:
        raise ValueError(f"smtp: no such setting: {', '.join(sorted(unknown))}")
    if smtp.get("security", "starttls") not in SMTP_SECURITY:
        raise ValueError("smtp: security is starttls, tls or none")
    if smtp.get("user") and not smtp.get("password_file"):
        raise ValueError("smtp: a user needs its password_file")
    return smtp


class Deliverer:
    """Delivers the outbox of `desk`'s database. `smtp`: the mail setting (None: mails fail, named so, until it is
    set); `now`: the clock (the desk's by default), by which deliveries fall due and are signed."""

    def __init__(self, desk, smtp: Optional[dict] = None, now=None, timeout: float = TIMEOUT,
                 jitter: Optional[random.Random] = None, renew_every: float = LEASE.total_seconds() / 3):
        self._desk = desk
        self._engine = desk.engine
        self._smtp = check_smtp(smtp) if smtp else None
        self._now = now or desk._now
        self._timeout = timeout
        self._jitter = jitter or random.SystemRandom()
        self._locks_rows = self._engine.dialect.name == "postgresql"
        self._renew_every = renew_every

    # --- what runs

    def run(self, stop: threading.Event, poll: float = 1.0, parent: Optional[int] = None) -> None:
        """Delivers what falls due until `stop` is set (or, with `parent`, until that process is gone)."""
        while not stop.is_set():
            if parent is not None and os.getppid() != parent:
                return
            try:
                self.deliver_due()
            except sa.exc.OperationalError as error:  # the database is away: try again on the next round
                log.error("the database refused the deliverer: %s", type(error.orig).__name__)
            except Exception:  # noqa: BLE001 (logged; the deliverer goes on with the next round)
                log.exception("a round of deliveries failed")
            stop.wait(poll)

    def deliver_due(self) -> int:
        """Sends every delivery that is due now, in order; how many it tried."""
        tried = 0
        while (row := self._claim()) is not None:
            self._send(row)
            tried += 1
        return tried

    def deliver(self, delivery_id: int, retry: bool = True) -> str:
        """Sends one pending delivery now, due or not (a test ping, "deliver again"): its status after. Without
        `retry`, a failure is final."""
        row = self._claim(delivery_id)
        if row is None:
            raise DeskError(409, f"delivery {delivery_id} is not pending, or another deliverer sends it now")
        return self._send(row, retry)

    # --- claiming and settling

    def _claim(self, only: Optional[int] = None):
        now = self._now()
        deliveries = schema.deliveries.c
        query = sa.select(schema.deliveries).where(
            deliveries.status == "pending",
            sa.or_(deliveries.claimed_until.is_(None), deliveries.claimed_until <= now))
        if only is not None:
            query = query.where(deliveries.id == only)
        else:
            earlier = schema.deliveries.alias("earlier")
            held_back = sa.exists().where(earlier.c.webhook_id == deliveries.webhook_id,
                                          earlier.c.order_number == deliveries.order_number,
                                          earlier.c.status == "pending", earlier.c.id < deliveries.id)
            query = query.where(deliveries.next_at <= now,
                                sa.or_(deliveries.webhook_id.is_(None), ~held_back))
        query = query.order_by(deliveries.id).limit(1)
        if self._locks_rows:
            query = query.with_for_update(skip_locked=True, of=schema.deliveries)
        with self._engine.begin() as connection:
            row = connection.execute(query).first()
            if row is not None:
                connection.execute(schema.deliveries.update().where(deliveries.id == row.id)
                                   .values(claimed_until=now + LEASE, attempts=deliveries.attempts + 1))
        return row

    def _send(self, row, retry: bool = True) -> str:
        with self._engine.connect() as connection:
            event = connection.execute(sa.select(schema.outbox).where(schema.outbox.c.id == row.outbox_id)).one()
        try:
            with self._claim_kept(row.id):
                answer = self._send_mail(row, event) if row.webhook_id is None else self._post(row, event)
            error = None if answer is None or 200 <= answer < 300 else f"answered {answer}"
        except Exception as failure:  # noqa: BLE001 (whatever went wrong, the delivery is settled and retried)
            answer, error = None, _words(failure)
        unsendable = row.webhook_id is None and self._smtp is None  # fails at once, until staff deliver it again
        return self._settle(row, answer, error, retry and not unsendable)

    @contextlib.contextmanager
    def _claim_kept(self, delivery_id: int):
        """The claim of `delivery_id` renewed while the block sends it, however long an endpoint takes."""
        done = threading.Event()

        def renew():
            while not done.wait(self._renew_every):
                with self._engine.begin() as connection:
                    connection.execute(schema.deliveries.update().where(
                        schema.deliveries.c.id == delivery_id, schema.deliveries.c.status == "pending")
                        .values(claimed_until=self._now() + LEASE))

        renewer = threading.Thread(target=renew, name=f"claim of delivery {delivery_id}", daemon=True)
        renewer.start()
        try:
            yield
        finally:
            done.set()
            renewer.join()

    def _settle(self, row, answer: Optional[int], error: Optional[str], retry: bool) -> str:
        now = self._now()
        failures = row.attempts + 1
        if error is None:
            values = {"status": "delivered", "delivered_at": now, "last_error": None}
        else:
            next_at = now + datetime.timedelta(seconds=retry_wait(failures, self._jitter))
            final = not retry or next_at > row.pending_since + GIVE_UP_AFTER
            values = {"status": "failed" if final else "pending", "next_at": next_at, "last_error": error[:300]}
            log.warning("delivery %d (try %d): %s%s", row.id, failures, error, "; failed" if final else "")
        with self._engine.begin() as connection:
            connection.execute(schema.deliveries.update().where(schema.deliveries.c.id == row.id)
                               .values(last_status=answer, claimed_until=None, **values))
        return values["status"]

    # --- webhooks

    def _post(self, row, event) -> int:
        endpoint = self._endpoint(row.webhook_id)
        webhooks.check_url(endpoint.url, self._desk.webhook_hosts)
        body = json.dumps({"id": event.id, "type": event.type, "created": iso(event.created),
                           "data": json.loads(event.body)}).encode("utf-8")
        timestamp = int(self._now().replace(tzinfo=datetime.timezone.utc).timestamp())
        request = urllib.request.Request(endpoint.url, data=body, method="POST", headers={
            "Content-Type": "application/json", "User-Agent": "wren-desk",
            webhooks.SIGNATURE_HEADER: webhooks.signature(self._desk.webhook_secret(row.webhook_id), timestamp,
                                                          body)})
        try:
            with _OPENER.open(request, timeout=self._timeout) as answer:
                answer.read(64 * 1024)
                return answer.status
        except urllib.error.HTTPError as refusal:
            refusal.close()
            return refusal.code

    def _endpoint(self, webhook_id: int):
        with self._engine.connect() as connection:
            endpoint = connection.execute(sa.select(schema.webhooks).where(
                schema.webhooks.c.id == webhook_id, schema.webhooks.c.removed_at.is_(None))).first()
        if endpoint is None:
            raise DeskError(404, f"webhook {webhook_id} was removed")
        return endpoint

    # --- mail

    def _send_mail(self, row, event) -> None:
        if self._smtp is None:
            raise ValueError("the desk has no smtp setting")
        mail = json.loads(event.body)
        message = email.message.EmailMessage()
        message["From"] = self._smtp["from"]
        message["To"] = row.mail_to
        message["Subject"] = mail["subject"]
        message["Date"] = email.utils.formatdate(usegmt=True)
        message["Message-ID"] = email.utils.make_msgid(f"wren-desk.{row.id}")
        message.set_content(mail["text"])
        if mail.get("licence"):
            message.add_attachment(mail["licence"], filename="licence.txt")
        security, host = self._smtp.get("security", "starttls"), self._smtp["host"]
        port = int(self._smtp.get("port") or {"tls": 465, "starttls": 587}.get(security, 25))
        # The server's certificate is checked against the system's authorities, or a relay's own (`ca_file`).
        context = ssl.create_default_context(cafile=self._smtp.get("ca_file"))
        server = (smtplib.SMTP_SSL(host, port, timeout=self._timeout, context=context) if security == "tls"
                  else smtplib.SMTP(host, port, timeout=self._timeout))
        with server:
            if security == "starttls":
                server.starttls(context=context)
            if self._smtp.get("user"):
                from .state import read_passphrase
                server.login(self._smtp["user"], read_passphrase(self._smtp["password_file"]))
            server.send_message(message)
        return None


def _words(failure: Exception) -> str:
    """What went wrong, for staff: never a secret (the mail server's password is never in an error's words)."""
    if isinstance(failure, DeskError):
        return failure.message
    reason = getattr(failure, "reason", None) or failure
    return f"{type(failure).__name__}: {reason}"[:300]
