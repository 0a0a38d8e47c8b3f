"""What the desk tells, and to whom: each event of a change (an activation, an approval, a new order...) written as
a row of the outbox in the change's own transaction, so that a change that rolls back tells nothing and none
commits untold, with a delivery for each webhook endpoint that takes its type and a mail for each person the
event concerns. The deliverer (deliverer.py) sends them later: a receiver or a mail server that is down delays
the telling, never the change."""

import datetime
import json
from typing import Optional

import sqlalchemy as sa

from . import mail_texts, schema

# Every type an event has. "order.ended" and "machine.released" are told by the actions that end an order and
# release a machine.
EVENT_TYPES = (
    "order.created", "order.changed", "order.ended",
    "machine.activated", "machine.reissued", "machine.transferred", "machine.released", "machine.retired",
    "request.queued", "request.approved", "request.denied",
    "licence.renewed",
)
PING = "ping"  # `wren-desk webhook test`: to one endpoint, of no change
MAIL = "mail"

# The event each outcome of the seats' rules is told as.
OUTCOME_EVENTS = {"activated": "machine.activated", "seat added": "machine.activated",
                  "reissued": "machine.reissued", "transferred": "machine.transferred",
                  "renewed": "licence.renewed", "queued": "request.queued"}


def _types_of(events: str) -> frozenset:
    return frozenset(kind for kind in events.split(",") if kind)


def _outbox_row(connection, now, kind: str, order_number: Optional[str], body: dict) -> int:
    return connection.execute(schema.outbox.insert().values(
        type=kind, created=now, order_number=order_number, body=json.dumps(body, sort_keys=True))
    ).inserted_primary_key[0]


def _pending(now, outbox_id: int, order_number: Optional[str], **target) -> dict:
    return {"outbox_id": outbox_id, "order_number": order_number, "status": "pending", "attempts": 0,
            "pending_since": now, "next_at": now, **target}


def write_event(connection, now, kind: str, order_number: Optional[str], data: dict,
                only_webhook: Optional[int] = None) -> int:
    """An event of `kind` in the outbox, and its delivery to every endpoint that takes `kind` (or to
    `only_webhook` alone); the outbox row's id, which is the event's."""
    outbox_id = _outbox_row(connection, now, kind, order_number, data)
    endpoints = connection.execute(sa.select(schema.webhooks.c.id, schema.webhooks.c.events)
                                   .where(schema.webhooks.c.removed_at.is_(None))).all()
    rows = [_pending(now, outbox_id, order_number, webhook_id=endpoint.id) for endpoint in endpoints
            if (endpoint.id == only_webhook if only_webhook is not None
                else not endpoint.events or kind in _types_of(endpoint.events))]
    if rows:
        connection.execute(schema.deliveries.insert(), rows)
    return outbox_id


def write_mail(connection, now, to: list, order_number: Optional[str], mail: dict) -> None:
    """A mail (subject, text and, where it has one, the licence to attach) to the addresses `to`."""
    to = [address for address in to if address]
    if not to:
        return
    outbox_id = _outbox_row(connection, now, MAIL, order_number, mail)
    connection.execute(schema.deliveries.insert().values(**_pending(now, outbox_id, order_number,
                                                                    mail_to=", ".join(to))))


class Telling:
    """Mixed into the desk: needs its clock, its vendor's name (`vendor_name`, for the mails) and support contact.
    `staff_mail` is who hears of a request that waits."""

    staff_mail: tuple = ()

    def _tell(self, connection, kind: str, order, data: dict, licence: Optional[str] = None) -> None:
        """The one way a change tells: the event `kind` about `order` (a row of orders) with `data`, and the mails
        it brings, in the transaction of `connection`. `licence` goes to the customer's mail alone, never into an
        event."""
        now = self._now()
        told = {"order": {"number": order.number, "reference": order._mapping.get("reference")}, **data}
        write_event(connection, now, kind, order.number, told)
        for audience, mail in mail_texts.mails_of(kind, self._mail_values(connection, order, data), licence):
            to = list(self.staff_mail) if audience == "staff" else [self._customer_address(connection, order)]
            write_mail(connection, now, to, order.number, mail)

    def _tell_outcome(self, connection, order, activation, code: str, **more) -> None:
        """The event of an outcome of the seats' rules (a seats.Activation) for the machine of `code`."""
        data = {"outcome": activation.outcome, **more}
        if activation.machine is not None:
            data["machine"] = {"id": activation.machine, "code": code}
        else:
            data["request"], data["code"] = activation.request, code
        self._tell(connection, OUTCOME_EVENTS[activation.outcome], order, data)

    def _mail_values(self, connection, order, data: dict) -> dict:
        customer = connection.execute(sa.select(schema.customers.c.name).where(
            schema.customers.c.id == order.customer_id)).scalar() if order.customer_id is not None else None
        return {"vendor": self.vendor_name or "the vendor", "support": self.support_contact, "order": order.number,
                "customer": customer or "customer", "reason": data.get("reason", ""),
                "request": data.get("request", "")}

    @staticmethod
    def _customer_address(connection, order) -> str:
        if order.customer_id is None:
            return ""
        return connection.execute(sa.select(schema.customers.c.email).where(
            schema.customers.c.id == order.customer_id)).scalar() or ""


def iso(moment: datetime.datetime) -> str:
    """A time of the desk's (UTC, kept without its zone) as receivers read it."""
    return moment.replace(microsecond=0).isoformat() + "Z"
