"""The vendor's webhook endpoints: which URLs the desk may post to, their signing secrets and the signature.

A secret is shown once, when its endpoint is added, and kept encrypted in the database (Fernet: AES-128-CBC with
HMAC-SHA256, from the `cryptography` package) under a key derived (HKDF-SHA256) from the desk's own signing key,
which never leaves the state folder, where it rests encrypted by its passphrase: a copy of the database, a dump
or an export holds no usable secret. The desk must sign with the secret itself, so it cannot keep only a hash."""

import base64
import hashlib
import hmac
import ipaddress
import secrets
import urllib.parse
from typing import Iterable, Optional

import sqlalchemy as sa
from cryptography.fernet import Fernet, InvalidToken
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

from . import outbox, schema
from .errors import DeskError

SIGNATURE_HEADER = "Wren-Signature"
_SECRETS_INFO = b"wren-desk webhook secrets 1"


def signature(secret: str, timestamp: int, body: bytes) -> str:
    """The Wren-Signature header's value: t=UNIX_TIME,v1=HMAC-SHA256 of "{t}.{body}" keyed with the secret's text."""
    digest = hmac.new(secret.encode("utf-8"), f"{timestamp}.".encode("ascii") + body, hashlib.sha256).hexdigest()
    return f"t={timestamp},v1={digest}"


class SecretBox:
    """Encrypts and decrypts the endpoints' secrets under a key derived from the desk's signing key."""

    def __init__(self, desk_secret_key: str):
        key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=_SECRETS_INFO).derive(
            desk_secret_key.encode("utf-8"))
        self._fernet = Fernet(base64.urlsafe_b64encode(key))

    def seal(self, secret: str) -> str:
        return self._fernet.encrypt(secret.encode("utf-8")).decode("ascii")

    def open(self, sealed: str) -> str:
        try:
            return self._fernet.decrypt(sealed.encode("ascii")).decode("utf-8")
        except InvalidToken:
            raise DeskError(500, "an endpoint's secret does not open with this desk's key") from None


def _loopback(host: str) -> bool:
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def check_url(url: str, allowed_hosts: Iterable[str] = ()) -> str:
    """`url` if the desk may post to it: https://, or http:// to loopback or to a host the setting `webhook_hosts`
    names; never one that carries a user or password (they would show in `webhook list`)."""
    if not isinstance(url, str) or not url or len(url) > 2000 or not url.isprintable() or " " in url:
        raise DeskError(400, "a webhook URL is a text of at most 2000 characters, without spaces")
    parts = urllib.parse.urlsplit(url)
    host = (parts.hostname or "").lower()
    if not host:
        raise DeskError(400, f"{url}: a webhook URL names its host")
    if parts.username is not None or parts.password is not None:
        raise DeskError(400, "a webhook URL carries no user or password; the signature tells the desk")
    if parts.scheme == "https" or (parts.scheme == "http" and (_loopback(host) or host in
                                                                {name.lower() for name in allowed_hosts})):
        return url
    raise DeskError(400, f"{parts.scheme}://{host}: a webhook URL is https://, or http:// to loopback or to a host "
                         "the setting webhook_hosts names")


def parse_events(kinds: Iterable[str]) -> str:
    kinds = sorted(set(kinds))
    unknown = [kind for kind in kinds if kind not in outbox.EVENT_TYPES]
    if unknown:
        raise DeskError(400, f"no such event: {', '.join(unknown)} (there are {', '.join(outbox.EVENT_TYPES)})")
    return ",".join(kinds)


class Webhooks:
    """Mixed into the desk: needs its engine, clock, audit and signing key. `webhook_hosts`: the hosts beside
    loopback that an http:// endpoint may name."""

    webhook_hosts: tuple = ()

    def add_webhook(self, url: str, events: Iterable[str] = (), who: str = "desk") -> tuple:
        """A new endpoint for `events` (every type when none): its id and its signing secret, shown this once."""
        url = check_url(url, self.webhook_hosts)
        kinds = parse_events(events)
        secret = "whsec_" + secrets.token_urlsafe(32)
        with self.engine.begin() as connection:
            webhook_id = connection.execute(schema.webhooks.insert().values(
                url=url, events=kinds, secret=SecretBox(self._secret_key).seal(secret), created=self._now())
            ).inserted_primary_key[0]
            self._audit(connection, who, "webhook added", f"webhook {webhook_id}", None,
                        {"url": url, "events": kinds})
        return webhook_id, secret

    def webhook_list(self) -> list:
        with self.engine.connect() as connection:
            return connection.execute(sa.select(schema.webhooks.c.id, schema.webhooks.c.url, schema.webhooks.c.events)
                                      .where(schema.webhooks.c.removed_at.is_(None))
                                      .order_by(schema.webhooks.c.id)).all()

    def remove_webhook(self, webhook_id: int, who: str = "desk") -> None:
        """The endpoint takes no more events; what was still pending to it fails."""
        now = self._now()
        with self.engine.begin() as connection:
            removed = connection.execute(schema.webhooks.update().where(
                schema.webhooks.c.id == webhook_id, schema.webhooks.c.removed_at.is_(None))
                .values(removed_at=now)).rowcount
            if not removed:
                raise DeskError(404, f"there is no webhook {webhook_id}")
            connection.execute(schema.deliveries.update().where(
                schema.deliveries.c.webhook_id == webhook_id, schema.deliveries.c.status == "pending")
                .values(status="failed", last_error="the endpoint was removed", claimed_until=None))
            self._audit(connection, who, "webhook removed", f"webhook {webhook_id}", None, None)

    def ping_webhook(self, webhook_id: int) -> int:
        """A ping event for the endpoint alone: the id of its delivery."""
        with self.engine.begin() as connection:
            if connection.execute(sa.select(schema.webhooks.c.id).where(
                    schema.webhooks.c.id == webhook_id, schema.webhooks.c.removed_at.is_(None))).first() is None:
                raise DeskError(404, f"there is no webhook {webhook_id}")
            outbox_id = outbox.write_event(connection, self._now(), outbox.PING, None, {"webhook": webhook_id},
                                           only_webhook=webhook_id)
            return connection.execute(sa.select(schema.deliveries.c.id)
                                      .where(schema.deliveries.c.outbox_id == outbox_id)).scalar_one()

    def webhook_secret(self, webhook_id: int) -> Optional[str]:
        """The endpoint's secret, opened, for signing; None for an endpoint removed or never added."""
        with self.engine.connect() as connection:
            sealed = connection.execute(sa.select(schema.webhooks.c.secret).where(
                schema.webhooks.c.id == webhook_id, schema.webhooks.c.removed_at.is_(None))).scalar()
        return SecretBox(self._secret_key).open(sealed) if sealed is not None else None

    # --- the deliveries, for staff

    def deliveries(self, status: str = "", limit: int = 200) -> list:
        """The latest deliveries (of `status` alone, if given), each with its event's type and its target."""
        query = (sa.select(schema.deliveries, schema.outbox.c.type, schema.webhooks.c.url)
                 .join(schema.outbox, schema.outbox.c.id == schema.deliveries.c.outbox_id)
                 .outerjoin(schema.webhooks, schema.webhooks.c.id == schema.deliveries.c.webhook_id)
                 .order_by(schema.deliveries.c.id.desc()).limit(limit))
        if status:
            query = query.where(schema.deliveries.c.status == status)
        with self.engine.connect() as connection:
            return connection.execute(query).all()

    def delivery(self, delivery_id: int):
        with self.engine.connect() as connection:
            row = connection.execute(sa.select(schema.deliveries)
                                     .where(schema.deliveries.c.id == delivery_id)).first()
        if row is None:
            raise DeskError(404, f"there is no delivery {delivery_id}")
        return row

    def deliver_again(self, delivery_id: int, who: str) -> None:
        """A delivery (failed, or waiting for its next try) is due now, with three days of tries again."""
        now = self._now()
        with self.engine.begin() as connection:
            changed = connection.execute(schema.deliveries.update().where(
                schema.deliveries.c.id == delivery_id, schema.deliveries.c.status != "delivered",
                # A mail of an erased customer has no text and no address left to send.
                sa.or_(schema.deliveries.c.mail_to.is_(None), schema.deliveries.c.mail_to != ""))
                .values(status="pending", next_at=now, pending_since=now)).rowcount
            if not changed:
                raise DeskError(409, f"delivery {delivery_id} was delivered, or there is none, or its customer "
                                     "was erased")
            self._audit(connection, who, "delivery again", f"delivery {delivery_id}", None, None)
