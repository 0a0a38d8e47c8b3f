"""What staff do at the desk: the queue of requests no rule could grant, finding a customer, an order or a machine,
and changing orders and machines (their accounts and logins are accounts.py's). Every change is audited under the
staff member's name."""

import datetime
from typing import Optional

import sqlalchemy as sa

import wren

from . import schema
from .accounts import Accounts
from .errors import DeskError

# A search by a pasted code compares at most this many machines that share an indexed piece with it.
SEARCH_CANDIDATES = 500


class StaffWork(Accounts):
    """Mixed into the desk: needs its engine, clock, audit and licence issuing."""

    def audit_refusal(self, who: str, what: str, subject: str, reason: str) -> None:
        """A request the desk refused that may be an attack: a forged form, a right not held, a key or token
        guessed, a renewal of another's machine."""
        with self.engine.begin() as connection:
            self._audit(connection, who, "refused", subject[:100], None, {"what": what[:100], "why": reason[:300]})

    # --- the queue

    def waiting_requests(self) -> list:
        """Each waiting request with its order and how its code compares with each active machine of the order."""
        with self.engine.connect() as connection:
            rows = connection.execute(
                sa.select(schema.requests, schema.orders.c.number, schema.orders.c.seats)
                .join(schema.orders, schema.orders.c.id == schema.requests.c.order_id)
                .where(schema.requests.c.status == "waiting").order_by(schema.requests.c.id)).all()
            waiting = []
            for row in rows:
                active = connection.execute(sa.select(schema.machines).where(self._of_order(row.order_id))).all()
                waiting.append({"request": row, "machines": [
                    {"machine": m, "comparison": wren.compare_codes(m.code, row.code)} for m in active]})
        return waiting

    def approve(self, request_id: int, who: str) -> str:
        """Grants a waiting request: the order gets one seat more, the machine its licence."""
        now = self._now()
        with self.engine.begin() as connection:
            request = self._waiting(connection, request_id)
            order = connection.execute(sa.select(schema.orders).where(schema.orders.c.id == request.order_id)).one()
            product = self._product_of(connection, order)
            connection.execute(schema.orders.update().where(schema.orders.c.id == order.id)
                               .values(seats=order.seats + 1))
            self._audit(connection, who, "seats changed", f"order {order.number}", {"seats": order.seats},
                        {"seats": order.seats + 1})
            machine_id = self._new_machine(connection, order, request.code, now, who=who)
            text = self._issue(connection, order, product, self._tolerated(order, product), machine_id,
                               request.code, now, who=who)
            self._decide(connection, request, "approved", None, who, now)
        return text

    def deny(self, request_id: int, reason: str, who: str) -> None:
        reason = (reason or "").strip()
        if not reason or len(reason) > 500:
            raise DeskError(400, "a refusal gives its reason, in at most 500 characters")
        with self.engine.begin() as connection:
            self._decide(connection, self._waiting(connection, request_id), "denied", reason, who, self._now())

    def _waiting(self, connection, request_id: int):
        request = self._locked(connection, sa.select(schema.requests).where(schema.requests.c.id == request_id))
        if request is None:
            raise DeskError(404, f"there is no request {request_id}")
        if request.status != "waiting":
            raise DeskError(409, f"request {request_id} was {request.status} already")
        return request

    def _decide(self, connection, request, status, reason, who, now) -> None:
        connection.execute(schema.requests.update().where(schema.requests.c.id == request.id)
                           .values(status=status, reason=reason, decided_by=who, decided_at=now))
        self._audit(connection, who, f"request {status}", f"request {request.id}", {"status": "waiting"},
                    {"status": status, "reason": reason})

    # --- finding things

    def search(self, text: str) -> dict:
        """Customers by name or e-mail, orders by number, and, for a pasted code (damaged or not), the machines
        whose codes are closest to it, by the pieces they share."""
        text = (text or "").strip()
        found = {"customers": [], "orders": [], "machines": [], "code": None, "damage": ()}
        if not text or len(text) > 4096:
            return found
        with self.engine.connect() as connection:
            pattern = "%" + text.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_") + "%"
            found["customers"] = connection.execute(sa.select(schema.customers).where(sa.or_(
                schema.customers.c.name.ilike(pattern, escape="\\"),
                schema.customers.c.email.ilike(pattern, escape="\\"))).limit(50)).all()
            found["orders"] = connection.execute(sa.select(schema.orders.c.number, schema.orders.c.seats)
                                                 .where(schema.orders.c.number.ilike(pattern, escape="\\"))
                                                 .limit(50)).all()
            try:
                report = wren.decode(text, repair=True)
            except wren.NotACode:
                return found
            found["code"], found["damage"] = report.code, report.damage
            # Candidates by the indexed pieces: the same code, the same drive 0, or the same processor at the same
            # address; then each compared piece by piece.
            columns = schema.pieces_columns(report.code)
            machines = schema.machines.c
            candidates = connection.execute(
                sa.select(schema.machines, schema.orders.c.number).join(schema.orders).where(sa.or_(
                    machines.code == report.code, machines.disk_serial == columns["disk_serial"],
                    sa.and_(machines.processor == columns["processor"], machines.address == columns["address"])))
                .limit(SEARCH_CANDIDATES)).all()
            closest = []
            for machine in candidates:
                differing = wren.compare(machine.code, report.code)
                if len(differing) <= 2:
                    closest.append((len(differing), machine, differing))
            closest.sort(key=lambda entry: (entry[0], -entry[1].id))
            found["machines"] = [{"machine": m, "differing": sorted(p.value for p in d)} for _, m, d in closest[:50]]
        return found

    def order_view(self, number: str) -> dict:
        with self.engine.connect() as connection:
            order = connection.execute(sa.select(schema.orders).where(schema.orders.c.number == number)).first()
            if order is None:
                raise DeskError(404, f"there is no order {number}")
            product = self._product_of(connection, order)
            customer = connection.execute(sa.select(schema.customers)
                                          .where(schema.customers.c.id == order.customer_id)).first()
            machines = connection.execute(sa.select(schema.machines).where(schema.machines.c.order_id == order.id)
                                          .order_by(schema.machines.c.id)).all()
            licences = connection.execute(
                sa.select(schema.licences).join(schema.machines)
                .where(schema.machines.c.order_id == order.id).order_by(schema.licences.c.id.desc())).all()
        return {"order": order, "product": product, "customer": customer, "machines": machines,
                "licences": licences, "tolerated": sorted(p.value for p in self._tolerated(order, product))}

    def machine_view(self, machine_id: int) -> dict:
        with self.engine.connect() as connection:
            machine = connection.execute(sa.select(schema.machines, schema.orders.c.number).join(schema.orders)
                                         .where(schema.machines.c.id == machine_id)).first()
            if machine is None:
                raise DeskError(404, f"there is no machine {machine_id}")
            licences = connection.execute(sa.select(schema.licences).where(schema.licences.c.machine_id == machine_id)
                                          .order_by(schema.licences.c.id.desc())).all()
        report = wren.decode(machine.code)
        pieces = [(piece, report.pieces.get(piece), wren.clear_name(piece, report.pieces.get(piece) or ""))
                  for piece in wren.Piece]
        return {"machine": machine, "licences": licences, "pieces": pieces}

    def licence_id(self, machine_id: int, text: str) -> int:
        """The id of a licence the desk issued to a machine, by its text."""
        with self.engine.connect() as connection:
            return connection.execute(sa.select(schema.licences.c.id).where(
                schema.licences.c.machine_id == machine_id, schema.licences.c.text == text)
                .order_by(schema.licences.c.id.desc())).scalars().first()

    def licence_text(self, licence_id: int) -> str:
        with self.engine.connect() as connection:
            text = connection.execute(sa.select(schema.licences.c.text)
                                      .where(schema.licences.c.id == licence_id)).scalar()
        if text is None:
            raise DeskError(404, f"there is no licence {licence_id}")
        return text

    def audit_log(self, who: str = "", action: str = "", subject: str = "", limit: int = 200) -> list:
        query = sa.select(schema.audit).order_by(schema.audit.c.id.desc()).limit(limit)
        for column, value in ((schema.audit.c.who, who), (schema.audit.c.action, action),
                              (schema.audit.c.subject, subject)):
            if value:
                query = query.where(column.contains(value[:100], autoescape=True))
        with self.engine.connect() as connection:
            return connection.execute(query).all()

    # --- changing orders and machines

    def add_customer(self, name: str, email: str, who: str) -> int:
        if not name or len(name) > 200 or len(email or "") > 320:
            raise DeskError(400, "a customer has a name of 1 to 200 characters and an e-mail of at most 320")
        with self.engine.begin() as connection:
            customer_id = connection.execute(schema.customers.insert().values(
                name=name, email=email or "")).inserted_primary_key[0]
            self._audit(connection, who, "customer added", f"customer {customer_id}", None,
                        {"name": name, "email": email})
        return customer_id

    def change_order(self, number: str, who: str, seats: Optional[int] = None,
                     expires: Optional[datetime.date] = None) -> None:
        """More (or fewer) seats, or a later last day."""
        with self.engine.begin() as connection:
            order = self._locked(connection, sa.select(schema.orders).where(schema.orders.c.number == number))
            if order is None:
                raise DeskError(404, f"there is no order {number}")
            changes = {}
            if seats is not None:
                active = self._seats_taken(connection, order)
                if not max(1, active) <= seats <= 100000:
                    raise DeskError(400, f"the order has {active} active machines: retire one before it has fewer "
                                         "seats" if seats < active else "an order has 1 to 100000 seats")
                changes["seats"] = seats
            if expires is not None:
                changes["expires"] = expires
            if not changes:
                raise DeskError(400, "nothing to change")
            connection.execute(schema.orders.update().where(schema.orders.c.id == order.id).values(**changes))
            before = {name: str(getattr(order, name)) for name in changes}
            self._audit(connection, who, "order changed", f"order {number}", before,
                        {name: str(value) for name, value in changes.items()})

    def retire(self, machine_id: int, why: str, who: str) -> None:
        why = (why or "").strip()
        if not why or len(why) > 200:
            raise DeskError(400, "a retirement gives its reason, in at most 200 characters")
        with self.engine.begin() as connection:
            machine = self._active_machine(connection, machine_id)
            connection.execute(schema.machines.update().where(schema.machines.c.id == machine_id)
                               .values(retired_at=self._now(), retired_why=why))
            self._audit(connection, who, "machine retired", f"machine {machine_id}", {"code": machine.code},
                        {"retired_why": why})

    def issue_for(self, number: str, code: str, who: str) -> str:
        """A licence for a machine staff add to an order by its code (a customer who mailed it in), on a free seat;
        a machine of the order that the code matches gets a fresh licence instead. The code's damage is refused
        as on the customers' page: staff paste the repaired code they confirmed."""
        pasted = self._read_code(code, repair=False)
        now = self._now()
        with self.engine.begin() as connection:
            order = self._locked(connection, sa.select(schema.orders).where(schema.orders.c.number == number))
            if order is None:
                raise DeskError(404, f"there is no order {number}")
            product = self._product_of(connection, order)
            tolerated = self._tolerated(order, product)
            machine = self._matching_machine(connection, order, pasted, tolerated)
            if machine is not None:
                return self._issue(connection, order, product, tolerated, machine.id, machine.code, now, who=who)
            if self._seats_taken(connection, order) >= order.seats:
                raise DeskError(409, f"every seat of order {number} is taken ({order.seats}): add a seat, or retire "
                                     "a machine, first")
            machine_id = self._new_machine(connection, order, pasted, now, who=who)
            return self._issue(connection, order, product, tolerated, machine_id, pasted, now, who=who)

    def _active_machine(self, connection, machine_id: int):
        machine = self._locked(connection, sa.select(schema.machines).where(schema.machines.c.id == machine_id))
        if machine is None:
            raise DeskError(404, f"there is no machine {machine_id}")
        if machine.retired_at is not None:
            raise DeskError(409, f"machine {machine_id} is retired ({machine.retired_why})")
        return machine

    def reissue(self, machine_id: int, who: str) -> str:
        """A fresh licence for an active machine (after the order's last day or tolerance changed, say)."""
        now = self._now()
        with self.engine.begin() as connection:
            machine = self._active_machine(connection, machine_id)
            order = connection.execute(sa.select(schema.orders).where(schema.orders.c.id == machine.order_id)).one()
            product = self._product_of(connection, order)
            return self._issue(connection, order, product, self._tolerated(order, product), machine_id,
                               machine.code, now, who=who)
