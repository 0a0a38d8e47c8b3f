"""Orders as the shop and the commands see them: one record per order (its seats, machines, transfers and features,
active or ended), lists of them, and the shop's order made once however often its request is retried."""

import base64
import datetime
import hashlib
import hmac
import json
from typing import Optional

import sqlalchemy as sa

from . import schema
from .errors import DeskError
from .features import features_of, licence_features
from .keys import key_hash
from .seats import RELEASED

# How long the shop's request for an order is kept for its retries.
RETRY_WINDOW = datetime.timedelta(hours=24)


def _request_hash(fields: dict) -> str:
    text = json.dumps(fields, sort_keys=True, separators=(",", ":"), default=str)  # a date as YYYY-MM-DD
    return hashlib.sha256(text.encode("ascii")).hexdigest()


def _machine_state(machine) -> str:
    if machine.retired_at is None:
        return "active"
    return "released" if machine.retired_why == RELEASED else "retired"


def _moment(value: Optional[datetime.datetime]) -> Optional[str]:
    return value.isoformat(timespec="seconds") + "Z" if value is not None else None


def _product_record(product) -> dict:
    return {"name": product.name, "tolerated": list(features_of(product.tolerated)),
            "lifetime_days": product.lifetime_days, "features": list(features_of(product.features))}


class OrderRecords:
    """Mixed into the desk: needs its engine, clock, signing key, audit and the seats' rules."""

    # --- reading

    def order_record(self, number: Optional[str] = None, reference: Optional[str] = None) -> dict:
        """The order by its number or the shop's reference, as the API answers it (404 for none)."""
        where = schema.orders.c.number == number if number is not None else schema.orders.c.reference == reference
        with self.engine.connect() as connection:
            order = connection.execute(sa.select(schema.orders).where(where)).first()
            if order is None:
                raise DeskError(404, f"there is no order {number}" if number is not None else
                                f"there is no order with the reference {reference!r}")
            return self._record(connection, order)

    def order_list(self, product: str = "", customer: str = "", limit: int = 1000) -> list:
        """Orders, newest first: of a product (by its name), of customers whose name or e-mail holds `customer`."""
        query = (sa.select(schema.orders.c.number, schema.orders.c.reference, schema.products.c.name.label("product"),
                           schema.customers.c.name.label("customer"), schema.orders.c.seats,
                           schema.orders.c.expires, schema.orders.c.ended_at)
                 .join(schema.products, schema.products.c.id == schema.orders.c.product_id)
                 .outerjoin(schema.customers, schema.customers.c.id == schema.orders.c.customer_id)
                 .order_by(schema.orders.c.id.desc()).limit(limit))
        if product:
            query = query.where(schema.products.c.name == product)
        if customer:
            part = customer[:320].lower()  # in any case, on both databases
            query = query.where(sa.or_(sa.func.lower(schema.customers.c.name).contains(part, autoescape=True),
                                       sa.func.lower(schema.customers.c.email).contains(part, autoescape=True)))
        with self.engine.connect() as connection:
            return connection.execute(query).all()

    def product_list(self) -> list:
        with self.engine.connect() as connection:
            products = connection.execute(sa.select(schema.products).order_by(schema.products.c.name)).all()
        return [_product_record(product) for product in products]

    def product_record(self, name: str) -> dict:
        with self.engine.connect() as connection:
            product = connection.execute(sa.select(schema.products).where(schema.products.c.name == name)).first()
        if product is None:
            raise DeskError(404, f"there is no product named {name!r}")
        return _product_record(product)

    def _record(self, connection, order) -> dict:
        product = self._product_of(connection, order)
        customer = connection.execute(sa.select(schema.customers)
                                      .where(schema.customers.c.id == order.customer_id)).first()
        machines = connection.execute(sa.select(schema.machines).where(schema.machines.c.order_id == order.id)
                                      .order_by(schema.machines.c.id)).all()
        now = self._now()
        ended = order.ended_at is not None or (order.expires is not None and now.date() > order.expires)
        return {
            "order_number": order.number, "reference": order.reference, "product": product.name,
            "customer": {"name": customer.name, "email": customer.email} if customer is not None else None,
            "seats": order.seats, "seats_used": sum(m.retired_at is None for m in machines),
            "expires": order.expires.isoformat() if order.expires else None,
            "transfers": order.transfers_per_year, "transfers_left": self._moves_left(connection, order, now),
            "features": list(licence_features(order, product)), "state": "ended" if ended else "active",
            "machines": [{"id": m.id, "code": m.code, "state": _machine_state(m), "first_seen": _moment(m.first_seen),
                          "last_seen": _moment(m.last_seen)} for m in machines],
        }

    # --- the shop's orders

    def shop_order(self, fields: dict, idempotency_key: Optional[str] = None, who: str = "shop") -> tuple:
        """The order the shop's request `fields` (product, seats, customer, email, expires, transfers, features,
        reference) makes, once: a retry within RETRY_WINDOW (the same Idempotency-Key, or the same reference,
        with the same fields) answers the same order and key, and makes nothing new. (created, number, key).
        The same key with other fields is 422, the same reference with other fields 409. Retries at once wait for
        the first and get its order (the unique key and reference decide which one made it)."""
        body_hash = _request_hash(fields)
        wanted_key = key_hash(idempotency_key) if idempotency_key is not None else None
        for attempt in (1, 2):
            try:
                with self.engine.begin() as connection:
                    found = self._earlier_order(connection, wanted_key, fields.get("reference"), body_hash)
                    if found is not None:
                        return False, found, self._derived_order_key(found)
                    number, key = self._add_order(
                        connection, fields["product"], fields["seats"], fields.get("customer"),
                        fields.get("email", ""), fields.get("expires"), fields.get("transfers", 1), None, who,
                        None, fields.get("features"), reference=fields.get("reference"),
                        key_of=self._derived_order_key)
                    order_id = connection.execute(sa.select(schema.orders.c.id)
                                                  .where(schema.orders.c.number == number)).scalar_one()
                    connection.execute(schema.shop_requests.insert().values(
                        key_hash=wanted_key, body_hash=body_hash, order_id=order_id, created=self._now()))
                    return True, number, key
            except sa.exc.IntegrityError:
                # A retry that ran at the same time made it first (PostgreSQL; SQLite's writers go one by one):
                # the next attempt finds its order.
                if attempt == 2:
                    raise DeskError(409, "the same request is in progress: try again in a moment") from None
        raise AssertionError("unreachable")

    def _earlier_order(self, connection, wanted_key: Optional[str], reference: Optional[str],
                       body_hash: str) -> Optional[str]:
        """The number of the order an earlier request of the same key or reference made, where this is its retry."""
        since = self._now() - RETRY_WINDOW
        requests = schema.shop_requests
        if wanted_key is not None:
            earlier = connection.execute(sa.select(requests).where(requests.c.key_hash == wanted_key)).first()
            if earlier is not None and earlier.created <= since:
                # A key is for the retries of one day; after it, the key may name a new request.
                connection.execute(requests.update().where(requests.c.id == earlier.id).values(key_hash=None))
            elif earlier is not None:
                if earlier.body_hash != body_hash:
                    raise DeskError(422, "this Idempotency-Key was given to another request: a new request takes a "
                                         "new key")
                return connection.execute(sa.select(schema.orders.c.number)
                                          .where(schema.orders.c.id == earlier.order_id)).scalar_one()
        if reference is not None:
            order = connection.execute(sa.select(schema.orders.c.id, schema.orders.c.number)
                                       .where(schema.orders.c.reference == reference)).first()
            if order is not None:
                same = connection.execute(sa.select(requests.c.id).where(
                    requests.c.order_id == order.id, requests.c.body_hash == body_hash,
                    requests.c.created > since)).first()
                if same is None:
                    raise DeskError(409, f"there is an order with the reference {reference!r} already: order "
                                         f"{order.number}")
                return order.number
        return None

    def _derived_order_key(self, number: str) -> str:
        """The key of a shop's order, derived from the desk's signing key and the order number (HMAC-SHA256, as
        HKDF does: a key of its own for order keys, then one for the order), so that a retry can answer it again
        while the desk keeps only its hash."""
        own = hmac.new(b"wren-desk order keys", self._secret_key.encode("utf-8"), hashlib.sha256).digest()
        made = hmac.new(own, number.encode("ascii"), hashlib.sha256).digest()[:24]
        return "wren-order-" + base64.urlsafe_b64encode(made).decode("ascii").rstrip("=")
