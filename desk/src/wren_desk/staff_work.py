"""What staff do at the desk: the queue of requests no rule could grant, finding a customer, an order or a machine,
and adding customers (their accounts and logins are accounts.py's). Every change is audited under the staff
member's name; a change of an order's seats or machines takes the seats' one locked path (seats.py)."""

import sqlalchemy as sa

import wren

from . import schema
from .accounts import Accounts
from .errors import DeskError
from .features import licence_features
from .validation import stored_text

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

    def deny(self, request_id: int, reason: str, who: str, note: str = "") -> None:
        """Refuses a waiting request: `reason` is for the customer (their mail says it), `note` for staff alone
        (the audit keeps it; no mail or answer carries it)."""
        reason, note = (reason or "").strip(), (note or "").strip()
        if not reason or len(reason) > 500:
            raise DeskError(400, "a refusal gives its reason, in at most 500 characters")
        if len(note) > 500:
            raise DeskError(400, "a note for staff has at most 500 characters")
        with self.engine.begin() as connection:
            claim, request = self._claim_of_request(connection, request_id)
            self._decide(connection, request, "denied", reason, who, self._now(), note=note)
            self._tell(connection, "request.denied", claim.order, {"request": request.id, "reason": reason})

    def _waiting(self, connection, request_id: int):
        request = self._locked(connection, sa.select(schema.requests).where(schema.requests.c.id == request_id))
        if request is None:
            raise DeskError(404, f"there is no request {request_id}")
        if request.status != "waiting":
            raise DeskError(409, f"request {request_id} was {request.status} already")
        return request

    def _decide(self, connection, request, status, reason, who, now, note: str = "") -> None:
        connection.execute(schema.requests.update().where(schema.requests.c.id == request.id)
                           .values(status=status, reason=reason, decided_by=who, decided_at=now))
        self._audit(connection, who, f"request {status}", f"request {request.id}", {"status": "waiting"},
                    {"status": status, "reason": reason, **({"note": note} if note else {})})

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
                "licences": licences, "tolerated": sorted(p.value for p in self._tolerated(order, product)),
                "features": licence_features(order, product)}

    def machine_view(self, machine_id: int) -> dict:
        with self.engine.connect() as connection:
            machine = connection.execute(sa.select(schema.machines, schema.orders.c.number).join(schema.orders)
                                         .where(schema.machines.c.id == machine_id)).first()
            if machine is None:
                raise DeskError(404, f"there is no machine {machine_id}")
            licences = connection.execute(sa.select(schema.licences).where(schema.licences.c.machine_id == machine_id)
                                          .order_by(schema.licences.c.id.desc())).all()
        # A retired machine's code is removed once it is older than the retention: nothing to take apart then.
        report = wren.decode(machine.code) if machine.code else None
        pieces = [(piece, report.pieces.get(piece), wren.clear_name(piece, report.pieces.get(piece) or ""))
                  for piece in wren.Piece] if report else []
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
        if not text:
            raise DeskError(404, f"the text of licence {licence_id} was erased with its customer's data, or "
                                 "removed after the retention")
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
        stored_text(name, "the customer's name", 200)
        stored_text(email or "", "the customer's e-mail", 320)
        with self.engine.begin() as connection:
            customer_id = connection.execute(schema.customers.insert().values(
                name=name, email=email or "")).inserted_primary_key[0]
            self._audit(connection, who, "customer added", f"customer {customer_id}", None,
                        {"name": name, "email": email})
        return customer_id
