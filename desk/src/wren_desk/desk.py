"""The desk's rules: products and orders, and what an activation does with a pasted code. Every rule of codes and
licences is libwren's, through the `wren` package; this module decides which machine holds which seat."""

import dataclasses
import datetime
import hashlib
import json
import secrets
from typing import Iterable, Optional

import sqlalchemy as sa

import wren

from . import schema
from .errors import DeskError
from .staff_work import StaffWork

# How long an order number and an order key are: a number is for people (support, invoices), a key is a secret
# of 192 random bits that only its hash is kept of.
ORDER_KEY_BYTES = 24
TRANSFER_WINDOW = datetime.timedelta(days=365)


@dataclasses.dataclass(frozen=True)
class Activation:
    outcome: str  # "activated", "reissued", "transferred" or "queued"
    machine: Optional[int]
    licence: Optional[str]
    reason: str = ""


def key_hash(key: str) -> str:
    return hashlib.sha256(key.encode("utf-8")).hexdigest()


def pieces_text(pieces: Iterable[str]) -> str:
    return ",".join(sorted({wren.Piece(piece).value for piece in pieces}))


def parse_pieces(text: str) -> list:
    """The pieces a person listed ("ip_address, time_zone"), or a refusal that names them all."""
    try:
        return [wren.Piece(piece.strip()) for piece in text.split(",") if piece.strip()]
    except ValueError:
        raise DeskError(400, f"pieces: {text!r} names something that is not a piece; the pieces are "
                             + ", ".join(piece.value for piece in wren.Piece)) from None


def parse_date(text: str) -> datetime.date:
    try:
        return datetime.date.fromisoformat(text.strip())
    except ValueError:
        raise DeskError(400, f"{text!r} is not a date (YYYY-MM-DD)") from None


def pieces_of(text: Optional[str]) -> frozenset:
    return frozenset(wren.Piece(piece) for piece in (text or "").split(",") if piece)


class Desk(StaffWork):
    """The desk over one database and its own signing key (an unencrypted secret key text, opened once)."""

    def __init__(self, engine: sa.engine.Engine, secret_key: str, public_key: str, now=None):
        self.engine = engine
        self._secret_key = secret_key
        self.public_key = public_key
        self._now = now or (lambda: datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None))
        self._locks_rows = engine.dialect.name == "postgresql"

    # --- what staff and the shop set up

    def add_product(self, name: str, tolerate: Iterable[str] = (), lifetime_days: Optional[int] = None,
                    who: str = "desk") -> int:
        if not name or len(name) > 200:
            raise DeskError(400, "a product's name has 1 to 200 characters")
        if lifetime_days is not None and lifetime_days < 1:
            raise DeskError(400, "a licence lifetime is one day or more")
        with self.engine.begin() as connection:
            if connection.execute(sa.select(schema.products.c.id).where(schema.products.c.name == name)).first():
                raise DeskError(409, f"there is a product named {name!r} already")
            row = {"name": name, "tolerated": pieces_text(tolerate), "lifetime_days": lifetime_days}
            product_id = connection.execute(schema.products.insert().values(**row)).inserted_primary_key[0]
            self._audit(connection, who, "product added", f"product {product_id}", None, row)
            return product_id

    def add_order(self, product: str, seats: int, customer: Optional[str] = None, email: str = "",
                  expires: Optional[datetime.date] = None, transfers: int = 1,
                  tolerate: Optional[Iterable[str]] = None, who: str = "desk",
                  customer_id: Optional[int] = None) -> tuple:
        """A new order: its number and its key (shown this once; only its hash is kept)."""
        if not 1 <= seats <= 100000:
            raise DeskError(400, "an order has 1 to 100000 seats")
        if not 0 <= transfers <= 1000:
            raise DeskError(400, "an order allows 0 to 1000 transfers a year")
        key = "wren-order-" + secrets.token_urlsafe(ORDER_KEY_BYTES)
        with self.engine.begin() as connection:
            found = connection.execute(sa.select(schema.products.c.id).where(schema.products.c.name == product)).first()
            if found is None:
                raise DeskError(404, f"there is no product named {product!r}")
            if customer_id is not None:
                if connection.execute(sa.select(schema.customers.c.id)
                                      .where(schema.customers.c.id == customer_id)).first() is None:
                    raise DeskError(404, f"there is no customer {customer_id}")
            elif customer:
                customer_id = connection.execute(
                    schema.customers.insert().values(name=customer[:200], email=email[:320])).inserted_primary_key[0]
            number = "W-" + secrets.token_hex(4).upper()
            row = {"number": number, "key_hash": key_hash(key), "product_id": found.id, "customer_id": customer_id,
                   "seats": seats, "expires": expires, "transfers_per_year": transfers,
                   "tolerated": None if tolerate is None else pieces_text(tolerate), "created": self._now()}
            connection.execute(schema.orders.insert().values(**row))
            shown = {k: str(v) if v is not None else None for k, v in row.items() if k != "key_hash"}
            self._audit(connection, who, "order added", f"order {number}", None, shown)
        return number, key

    def add_token(self, scope: str, who: str = "desk") -> str:
        """A new API token for `scope` ("shop" or "staff"), shown this once; only its hash is kept."""
        if scope not in ("shop", "staff"):
            raise DeskError(400, "a token's scope is shop or staff")
        token = f"wren-{scope}-" + secrets.token_urlsafe(ORDER_KEY_BYTES)
        with self.engine.begin() as connection:
            token_id = connection.execute(schema.api_tokens.insert().values(
                token_hash=key_hash(token), scope=scope, created=self._now())).inserted_primary_key[0]
            self._audit(connection, who, "token added", f"token {token_id}", None, {"scope": scope})
        return token

    # --- what a customer's request does

    def renew(self, licence: str, code: str) -> Activation:
        """A fresh licence for the machine a licence of this desk was issued to, while its order holds and the
        machine is not retired: a product renews short licences online, and a machine moved away stops renewing."""
        pasted = self._read_code(code, repair=False)
        if not isinstance(licence, str) or len(licence) > 64 * 1024:
            raise DeskError(400, "licence: a licence is a text of at most 64 KiB")
        check = wren.check_licence(licence, self.public_key, code=pasted, at=self._now().replace(
            tzinfo=datetime.timezone.utc))
        if check.verdict is wren.Verdict.NOT_A_LICENCE:
            raise DeskError(422, f"the text is not a licence: {check.reason}")
        if check.verdict not in (wren.Verdict.HOLDS, wren.Verdict.EXPIRED):
            raise DeskError(403, f"the licence cannot be renewed: {check.reason}")
        number = check.licence.fields.get("order")
        now = self._now()
        with self.engine.begin() as connection:
            order = connection.execute(sa.select(schema.orders).where(schema.orders.c.number == (number or ""))).first()
            if order is None:
                raise DeskError(403, "the licence names no order of this desk")
            if order.expires is not None and now.date() > order.expires:
                raise DeskError(403, f"order {order.number} ended on {order.expires.isoformat()}")
            machine = connection.execute(sa.select(schema.machines).where(
                schema.machines.c.order_id == order.id, schema.machines.c.code == check.licence.code)).first()
            if machine is None or machine.retired_at is not None:
                raise DeskError(403, "the machine of this licence no longer holds a seat of the order "
                                     f"({machine.retired_why if machine else 'unknown'})")
            product = self._product_of(connection, order)
            tolerated = self._tolerated(order, product)
            connection.execute(schema.machines.update().where(schema.machines.c.id == machine.id)
                               .values(last_seen=now, code=pasted, **schema.pieces_columns(pasted)))
            text = self._issue(connection, order, product, tolerated, machine.id, pasted, now)
        return Activation("renewed", machine.id, text)

    def activate(self, order_key: str, code: str, repair: bool = False) -> Activation:
        """A licence for the machine whose code was pasted, by the rules: the same machine again (reissued), a free
        seat (activated), a transfer left this year (transferred), else a request for staff (queued)."""
        pasted = self._read_code(code, repair)
        now = self._now()
        with self.engine.begin() as connection:
            order = self._order(connection, order_key)
            product = self._product_of(connection, order)
            tolerated = self._tolerated(order, product)
            machine = self._matching_machine(connection, order, pasted, tolerated)
            if machine is not None:
                connection.execute(schema.machines.update().where(schema.machines.c.id == machine.id)
                                   .values(last_seen=now, code=pasted, **schema.pieces_columns(pasted)))
                licence = self._issue(connection, order, product, tolerated, machine.id, pasted, now)
                return Activation("reissued", machine.id, licence)
            if self._seats_taken(connection, order) < order.seats:
                machine_id = self._new_machine(connection, order, pasted, now)
                licence = self._issue(connection, order, product, tolerated, machine_id, pasted, now)
                return Activation("activated", machine_id, licence)
            transferred = connection.execute(
                sa.select(sa.func.count()).select_from(schema.machines)
                .where(schema.machines.c.order_id == order.id, schema.machines.c.retired_why == "transferred",
                       schema.machines.c.retired_at > now - TRANSFER_WINDOW)).scalar_one()
            active = connection.execute(sa.select(schema.machines).where(self._of_order(order.id))).all() \
                if transferred < order.transfers_per_year else []
            if active:
                # The machine the new one most likely replaces: the most pieces alike, then the last seen.
                closest = max(active, key=lambda m: (-len(wren.compare(m.code, pasted)), m.last_seen, m.id))
                connection.execute(schema.machines.update().where(schema.machines.c.id == closest.id)
                                   .values(retired_at=now, retired_why="transferred"))
                self._audit(connection, "customer", "machine retired", f"machine {closest.id}",
                            {"code": closest.code}, {"retired_why": "transferred"})
                machine_id = self._new_machine(connection, order, pasted, now)
                licence = self._issue(connection, order, product, tolerated, machine_id, pasted, now)
                return Activation("transferred", machine_id, licence)
            reason = (f"every seat of order {order.number} is taken ({order.seats}) and no transfer is left this "
                      "year: the request waits for staff")
            request_id = connection.execute(schema.requests.insert().values(
                order_id=order.id, code=pasted, created=now, status="waiting")).inserted_primary_key[0]
            self._audit(connection, "customer", "request queued", f"request {request_id}", None, {"code": pasted})
        raise DeskError(409, reason, outcome="queued", request=request_id)

    # --- the parts

    def _read_code(self, code: str, repair: bool) -> str:
        if not isinstance(code, str) or len(code) > 4096:
            raise DeskError(400, "code: a machine code is a text of at most 4096 characters")
        try:
            report = wren.decode(code, repair=repair)
        except wren.NotACode as error:
            raise DeskError(422, f"the text is not a machine code: {error}") from None
        if report.damage and not report.repaired:
            # Never signed unless the customer confirms it: a licence for a damaged code would not hold.
            raise DeskError(422, "the code looks damaged in transit (by e-mail or a chat program)",
                            damage=list(report.damage), repaired_code=report.repaired_code)
        return report.code

    def _order(self, connection, order_key: str):
        if not isinstance(order_key, str) or not order_key or len(order_key) > 200:
            raise DeskError(400, "order_key: an order key is a text of at most 200 characters")
        # One claim of this order's seats at a time.
        order = self._locked(connection, sa.select(schema.orders)
                             .where(schema.orders.c.key_hash == key_hash(order_key)))
        if order is None:
            raise DeskError(404, "there is no order with this key")
        if order.expires is not None and self._now().date() > order.expires:
            raise DeskError(403, f"order {order.number} ended on {order.expires.isoformat()}")
        return order

    def _locked(self, connection, query):
        """The first row of `query`, locked until the transaction ends (on PostgreSQL; SQLite's transactions hold
        the database's write lock from their start)."""
        return connection.execute(query.with_for_update() if self._locks_rows else query).first()

    @staticmethod
    def _product_of(connection, order):
        return connection.execute(sa.select(schema.products).where(schema.products.c.id == order.product_id)).one()

    @staticmethod
    def _of_order(order_id: int):
        """Where a machine holds a seat of the order `order_id`."""
        return sa.and_(schema.machines.c.order_id == order_id, schema.machines.c.retired_at.is_(None))

    def _seats_taken(self, connection, order) -> int:
        return connection.execute(sa.select(sa.func.count()).select_from(schema.machines)
                                  .where(self._of_order(order.id))).scalar_one()

    def _matching_machine(self, connection, order, code: str, tolerated: frozenset):
        """The active machine of `order` that `code` matches under `tolerated`, or None."""
        for machine in connection.execute(sa.select(schema.machines).where(
                self._of_order(order.id), *self._equal_where_not_tolerated(code, tolerated))
                .order_by(schema.machines.c.id)).all():
            if wren.match(machine.code, code, tolerate=tolerated).holds:
                return machine
        return None

    @staticmethod
    def _equal_where_not_tolerated(code: str, tolerated: frozenset) -> list:
        """Conditions on the indexed pieces a machine's code must share with `code` to match it under
        `tolerated`: a machine that differs in a piece not tolerated never matches, so only the rest are matched."""
        columns = schema.pieces_columns(code)
        indexed = {wren.Piece.DISK_SERIAL: "disk_serial", wren.Piece.PROCESSOR_SIGNATURE: "processor",
                   wren.Piece.IP_ADDRESS: "address"}
        return [schema.machines.c[name] == columns[name] for piece, name in indexed.items() if piece not in tolerated]

    @staticmethod
    def _tolerated(order, product) -> frozenset:
        return pieces_of(order.tolerated if order.tolerated is not None else product.tolerated)

    def _new_machine(self, connection, order, code: str, now, who: str = "customer") -> int:
        machine_id = connection.execute(schema.machines.insert().values(
            order_id=order.id, code=code, first_seen=now, last_seen=now,
            **schema.pieces_columns(code))).inserted_primary_key[0]
        self._audit(connection, who, "machine activated", f"machine {machine_id}", None,
                    {"order": order.number, "code": code})
        return machine_id

    def _issue(self, connection, order, product, tolerated, machine_id: int, code: str, now,
               who: str = "customer") -> str:
        last_days = [day for day in (order.expires, now.date() + datetime.timedelta(days=product.lifetime_days - 1)
                                     if product.lifetime_days else None) if day is not None]
        expires = min(last_days) if last_days else None
        text = wren.issue_licence(self._secret_key, code, product=product.name, expires=expires, tolerate=tolerated,
                                  issued_at=now.replace(tzinfo=datetime.timezone.utc),
                                  fields={"order": order.number})
        previous = connection.execute(sa.select(schema.licences.c.id).where(schema.licences.c.machine_id == machine_id)
                                      .order_by(schema.licences.c.id.desc())).first()
        licence_id = connection.execute(schema.licences.insert().values(
            machine_id=machine_id, text=text, issued=now, expires=expires,
            replaces_id=previous.id if previous else None)).inserted_primary_key[0]
        self._audit(connection, who, "licence issued", f"licence {licence_id}", None,
                    {"machine": machine_id, "expires": expires.isoformat() if expires else None})
        return text

    def _audit(self, connection, who: str, action: str, subject: str, before, after) -> None:
        connection.execute(schema.audit.insert().values(
            at=self._now(), who=who, action=action, subject=subject,
            before=None if before is None else json.dumps(before, sort_keys=True),
            after=None if after is None else json.dumps(after, sort_keys=True)))
