"""A customer's personal data: erased when they ask, kept no longer than `retention_days`, and exported for a
subject access request. What the desk keeps of a person: the customer's name and e-mail, and in every code of
their machines and requests the address piece (an IPv4 address); the licence texts, which carry the name as the
licensee and the code; and the client addresses of refused requests in the audit. An erasure and a prune change
those alone: order numbers, seats, machines, licences and audit entries stay, as many as before, so that the
vendor's books still add up."""

import datetime
import json
from typing import Optional

import sqlalchemy as sa

import wren

from . import schema
from .outbox import MAIL
from .errors import DeskError

DEFAULT_RETENTION_DAYS = 400
ERASED_LICENCE = ""  # what a licence's text becomes: the licence itself (id, machine, dates) stays
ERASED_MAIL = json.dumps({"erased": True})  # what a mail of an erased customer becomes: its delivery's record stays
REMOVED_ADDRESS = "address removed"


def _tombstone(customer_id: int) -> str:
    return f"erased customer {customer_id}"


def _moment(value):
    return value.isoformat() if isinstance(value, (datetime.date, datetime.datetime)) else value


class PersonalData:
    """Mixed into the desk: needs its engine, clock, audit and the seats' order claims."""

    retention_days = DEFAULT_RETENTION_DAYS

    # --- finding a customer

    def customers_named(self, who: str) -> list:
        """The customers an erasure or export names: by number ("12"), or every customer of an e-mail address."""
        who = (who or "").strip()
        with self.engine.connect() as connection:
            if who.isdigit():
                rows = connection.execute(sa.select(schema.customers)
                                          .where(schema.customers.c.id == int(who))).all()
            elif "@" in who and len(who) <= 320:
                rows = connection.execute(sa.select(schema.customers).where(
                    sa.func.lower(schema.customers.c.email) == who.lower()).order_by(schema.customers.c.id)).all()
            else:
                raise DeskError(400, "a customer is named by their number or their e-mail address")
        if not rows:
            raise DeskError(404, f"there is no customer {who}")
        return rows

    def customer_view(self, customer_id: int) -> dict:
        """A customer and what of them an erasure touches: their orders, machines, requests and licences."""
        with self.engine.connect() as connection:
            customer = connection.execute(sa.select(schema.customers)
                                          .where(schema.customers.c.id == customer_id)).first()
            if customer is None:
                raise DeskError(404, f"there is no customer {customer_id}")
            orders = connection.execute(sa.select(schema.orders.c.id, schema.orders.c.number)
                                        .where(schema.orders.c.customer_id == customer_id)
                                        .order_by(schema.orders.c.id)).all()
            order_ids = [order.id for order in orders]
            count = lambda table, where: connection.execute(  # noqa: E731
                sa.select(sa.func.count()).select_from(table).where(where)).scalar_one()
            machines = schema.machines.c.order_id.in_(order_ids)
            return {"customer": customer, "orders": [order.number for order in orders],
                    "machines": count(schema.machines, machines),
                    "requests": count(schema.requests, schema.requests.c.order_id.in_(order_ids)),
                    "licences": count(schema.licences, schema.licences.c.machine_id.in_(
                        sa.select(schema.machines.c.id).where(machines)))}

    # --- erasing

    def erase_customer(self, customer_id: int, who: str) -> dict:
        """Erases a customer's personal data: their name and e-mail become a tombstone, the address piece of every
        code of their machines and requests (and of the audit's copies of those codes) becomes 0.0.0.0, and their
        licences' texts are dropped. Each of their orders is locked as every change of its machines is. What was
        erased, by count."""
        now = self._now()
        with self.engine.begin() as connection:
            customer = connection.execute(sa.select(schema.customers)
                                          .where(schema.customers.c.id == customer_id)).first()
            if customer is None:
                raise DeskError(404, f"there is no customer {customer_id}")
            if customer.erased_at is not None:
                raise DeskError(409, f"customer {customer_id} was erased already, on {customer.erased_at:%Y-%m-%d}")
            erased = {"orders": 0, "machines": 0, "requests": 0, "licences": 0, "mails": 0}
            order_ids = connection.execute(sa.select(schema.orders.c.id).where(
                schema.orders.c.customer_id == customer_id).order_by(schema.orders.c.id)).scalars().all()
            for order_id in order_ids:
                self._claim(connection, schema.orders.c.id == order_id, f"there is no order {order_id}",
                            ended_too=True)
                erased["orders"] += 1
                for table, kind in ((schema.machines, "machines"), (schema.requests, "requests")):
                    for row in connection.execute(sa.select(table.c.id, table.c.code)
                                                  .where(table.c.order_id == order_id)).all():
                        self._blank_code(connection, table, row)
                        erased[kind] += 1
                erased["licences"] += self._drop_licence_texts(connection, schema.machines.c.order_id == order_id)
                erased["mails"] += self._drop_mails(connection, order_id)
            connection.execute(schema.customers.update().where(schema.customers.c.id == customer_id)
                               .values(name=_tombstone(customer_id), email="", erased_at=now))
            # The audit's record of the customer as added: its shape stays, the name and e-mail go.
            for entry in connection.execute(sa.select(schema.audit.c.id, schema.audit.c.after).where(
                    schema.audit.c.subject == f"customer {customer_id}", schema.audit.c.after.isnot(None))).all():
                after = {**json.loads(entry.after), "name": _tombstone(customer_id), "email": ""}
                connection.execute(schema.audit.update().where(schema.audit.c.id == entry.id)
                                   .values(after=json.dumps(after, sort_keys=True)))
            self._audit(connection, who, "customer erased", f"customer {customer_id}", None, erased)
        return erased

    def _blank_code(self, connection, table, row) -> None:
        """A stored code with its address blanked, and the audit's copies of it with it."""
        if not row.code:
            return
        blanked = wren.blank_address(row.code)
        values = {"code": blanked}
        if table is schema.machines:
            values["address"] = schema.pieces_columns(blanked)["address"]
        connection.execute(table.update().where(table.c.id == row.id).values(**values))
        if blanked != row.code:
            # The audit's copies, and the events told of the machine (their bodies are sent again when retried).
            for table, column in ((schema.audit, schema.audit.c.before), (schema.audit, schema.audit.c.after),
                                  (schema.outbox, schema.outbox.c.body)):
                connection.execute(table.update().where(column.contains(row.code, autoescape=True))
                                   .values({column: sa.func.replace(column, row.code, blanked)}))

    @staticmethod
    def _drop_mails(connection, order_id: int) -> int:
        """The mails of an order (to the customer, and to staff about it), their texts gone and those not yet sent
        never sent: a mail holds the customer's name, and may hold their licence."""
        number = connection.execute(sa.select(schema.orders.c.number).where(schema.orders.c.id == order_id)).scalar()
        mails = sa.select(schema.outbox.c.id).where(schema.outbox.c.order_number == number,
                                                    schema.outbox.c.type == MAIL)
        connection.execute(schema.deliveries.update().where(
            schema.deliveries.c.outbox_id.in_(mails), schema.deliveries.c.status == "pending")
            .values(status="failed", last_error="the customer's data was erased", claimed_until=None))
        connection.execute(schema.deliveries.update().where(schema.deliveries.c.outbox_id.in_(mails))
                           .values(mail_to=""))
        return connection.execute(schema.outbox.update().where(schema.outbox.c.id.in_(mails),
                                                               schema.outbox.c.body != ERASED_MAIL)
                                  .values(body=ERASED_MAIL)).rowcount

    @staticmethod
    def _drop_licence_texts(connection, machines_where) -> int:
        return connection.execute(schema.licences.update().where(
            schema.licences.c.machine_id.in_(sa.select(schema.machines.c.id).where(machines_where)),
            schema.licences.c.text != ERASED_LICENCE).values(text=ERASED_LICENCE)).rowcount

    # --- keeping no longer than needed

    def prune(self, who: str = "desk") -> dict:
        """Removes what is older than `retention_days`: the codes (and licence texts) of machines retired before
        then, denied requests decided and waiting requests made before then, and the client addresses of the
        audit's entries from before then. What was removed, by count."""
        cutoff = self._now() - datetime.timedelta(days=self.retention_days)
        machines, requests, audit = schema.machines.c, schema.requests.c, schema.audit.c
        with self.engine.begin() as connection:
            old_machines = sa.and_(machines.retired_at.isnot(None), machines.retired_at < cutoff, machines.code != "")
            pruned = {"licences": self._drop_licence_texts(connection, old_machines)}
            pruned["machines"] = connection.execute(schema.machines.update().where(old_machines).values(
                code="", disk_serial=None, processor=None, address=None)).rowcount
            pruned["requests"] = connection.execute(schema.requests.delete().where(sa.or_(
                sa.and_(requests.status == "denied", requests.decided_at < cutoff),
                sa.and_(requests.status == "waiting", requests.created < cutoff)))).rowcount
            pruned["addresses"] = connection.execute(schema.audit.update().where(
                audit.at < cutoff, audit.subject.startswith("address ", autoescape=True),
                audit.subject != REMOVED_ADDRESS).values(subject=REMOVED_ADDRESS)).rowcount
            if any(pruned.values()):
                self._audit(connection, who, "pruned", f"before {cutoff:%Y-%m-%d}", None, pruned)
        return pruned

    # --- a subject access request

    def customer_export(self, customer_id: int) -> dict:
        """Everything the desk keeps of one customer: the customer, their orders, machines, requests, licences and
        the audit's entries about them."""
        with self.engine.connect() as connection:
            customer = connection.execute(sa.select(schema.customers)
                                          .where(schema.customers.c.id == customer_id)).first()
            if customer is None:
                raise DeskError(404, f"there is no customer {customer_id}")
            orders = connection.execute(sa.select(*[c for c in schema.orders.columns if c.name != "key_hash"])
                                        .where(schema.orders.c.customer_id == customer_id)
                                        .order_by(schema.orders.c.id)).all()
            order_ids = [order.id for order in orders]
            machines = connection.execute(sa.select(schema.machines).where(schema.machines.c.order_id.in_(order_ids))
                                          .order_by(schema.machines.c.id)).all()
            machine_ids = [machine.id for machine in machines]
            requests = connection.execute(sa.select(schema.requests).where(schema.requests.c.order_id.in_(order_ids))
                                          .order_by(schema.requests.c.id)).all()
            licences = connection.execute(sa.select(schema.licences).where(
                schema.licences.c.machine_id.in_(machine_ids)).order_by(schema.licences.c.id)).all()
            subjects = ([f"customer {customer_id}"] + [f"order {order.number}" for order in orders]
                        + [f"machine {i}" for i in machine_ids] + [f"request {r.id}" for r in requests]
                        + [f"licence {licence.id}" for licence in licences])
            audit = connection.execute(sa.select(schema.audit).where(schema.audit.c.subject.in_(subjects))
                                       .order_by(schema.audit.c.id)).all()
        rows = lambda found: [{name: _moment(value) for name, value in row._mapping.items()}  # noqa: E731
                              for row in found]
        return {"customer": rows([customer])[0], "orders": rows(orders), "machines": rows(machines),
                "requests": rows(requests), "licences": rows(licences), "audit": rows(audit)}

    def prune_due(self) -> Optional[dict]:
        """Prunes when no worker or desk on this database has pruned in the last day (a shared counter decides),
        else None."""
        from .counters import Counters
        if Counters(self.engine).add("prune:daily", 24 * 60 * 60) != 1:
            return None
        return self.prune()
