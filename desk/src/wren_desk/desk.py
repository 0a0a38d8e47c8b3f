"""The desk: products, orders and API tokens, over the seats' rules (seats.py) and staff's work (staff_work.py).
Every rule of codes and licences is libwren's, through the `wren` package."""

import datetime
import json
import secrets
from typing import Callable, Iterable, Optional

import sqlalchemy as sa

import wren

from . import schema
from .errors import DeskError
from .features import features_text, order_features, parse_features
from .keys import key_hash
from .orders import OrderRecords
from .personal_data import PersonalData
from .validation import stored_text
from .outbox import Telling
from .seats import SeatRules
from .staff_work import StaffWork
from .webhooks import Webhooks

# How long an order number and an order key are: a number is for people (support, invoices), a key is a secret
# of 192 random bits that only its hash is kept of.
ORDER_KEY_BYTES = 24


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


class Desk(SeatRules, StaffWork, OrderRecords, PersonalData, Telling, Webhooks):
    """The desk over one database and its own signing key (an unencrypted secret key text, opened once)."""

    def __init__(self, engine: sa.engine.Engine, secret_key: str, public_key: str, now=None,
                 support_contact: Optional[str] = None, vendor_name: Optional[str] = None,
                 retention_days: Optional[int] = None):
        self.engine = engine
        if support_contact:
            self.support_contact = support_contact  # whom the desk's refusals send a customer to
        self.vendor_name = vendor_name or ""  # whose desk it is, on the customers' pages
        if retention_days is not None:
            if not isinstance(retention_days, int) or isinstance(retention_days, bool) or retention_days < 1:
                raise ValueError("retention_days: a whole number of days, 1 or more")
            self.retention_days = retention_days  # how long personal data outlives its use
        self._secret_key = secret_key
        self.public_key = public_key
        self._now = now or (lambda: datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None))
        self._locks_rows = engine.dialect.name == "postgresql"

    # --- what staff and the shop set up

    def add_product(self, name: str, tolerate: Iterable[str] = (), lifetime_days: Optional[int] = None,
                    who: str = "desk", features: Iterable[str] = ()) -> int:
        if not name or len(name) > 200:
            raise DeskError(400, "a product's name has 1 to 200 characters")
        if lifetime_days is not None and lifetime_days < 1:
            raise DeskError(400, "a licence lifetime is one day or more")
        with self.engine.begin() as connection:
            if connection.execute(sa.select(schema.products.c.id).where(schema.products.c.name == name)).first():
                raise DeskError(409, f"there is a product named {name!r} already")
            row = {"name": name, "tolerated": pieces_text(tolerate), "lifetime_days": lifetime_days,
                   "features": features_text(parse_features(features))}
            product_id = connection.execute(schema.products.insert().values(**row)).inserted_primary_key[0]
            self._audit(connection, who, "product added", f"product {product_id}", None, row)
            return product_id

    def add_order(self, product: str, seats: int, customer: Optional[str] = None, email: str = "",
                  expires: Optional[datetime.date] = None, transfers: int = 1,
                  tolerate: Optional[Iterable[str]] = None, who: str = "desk",
                  customer_id: Optional[int] = None, features: Optional[Iterable[str]] = None) -> tuple:
        """A new order: its number and its key (shown this once; only its hash is kept). `features`, a subset of
        the product's; None: all of them, as the product's change."""
        with self.engine.begin() as connection:
            return self._add_order(connection, product, seats, customer, email, expires, transfers, tolerate, who,
                                   customer_id, features)

    def _add_order(self, connection, product: str, seats: int, customer: Optional[str], email: str,
                   expires: Optional[datetime.date], transfers: int, tolerate: Optional[Iterable[str]], who: str,
                   customer_id: Optional[int], features: Optional[Iterable[str]], reference: Optional[str] = None,
                   key_of: Optional[Callable[[str], str]] = None) -> tuple:
        """add_order in the caller's transaction; `key_of(number)` makes the key where the caller derives it."""
        if not 1 <= seats <= 100000:
            raise DeskError(400, "an order has 1 to 100000 seats")
        if not 0 <= transfers <= 1000:
            raise DeskError(400, "an order allows 0 to 1000 transfers a year")
        found = connection.execute(sa.select(schema.products).where(schema.products.c.name == product)).first()
        if found is None:
            raise DeskError(404, f"there is no product named {product!r}")
        chosen = order_features(found, features)
        if customer_id is not None:
            if connection.execute(sa.select(schema.customers.c.id)
                                  .where(schema.customers.c.id == customer_id)).first() is None:
                raise DeskError(404, f"there is no customer {customer_id}")
        elif customer:
            customer_id = connection.execute(schema.customers.insert().values(
                name=stored_text(customer, "the customer's name", 200),
                email=stored_text(email, "the customer's e-mail", 320))).inserted_primary_key[0]
        number = "W-" + secrets.token_hex(4).upper()
        key = key_of(number) if key_of else "wren-order-" + secrets.token_urlsafe(ORDER_KEY_BYTES)
        row = {"number": number, "key_hash": key_hash(key), "product_id": found.id, "customer_id": customer_id,
               "seats": seats, "expires": expires, "transfers_per_year": transfers,
               "tolerated": None if tolerate is None else pieces_text(tolerate), "created": self._now(),
               "features": chosen, "reference": reference}
        order_id = connection.execute(schema.orders.insert().values(**row)).inserted_primary_key[0]
        shown = {k: str(v) if v is not None else None for k, v in row.items() if k != "key_hash"}
        self._audit(connection, who, "order added", f"order {number}", None, shown)
        order = connection.execute(sa.select(schema.orders).where(schema.orders.c.id == order_id)).one()
        self._tell(connection, "order.created", order, {"product": product, "seats": seats,
                                                        "expires": shown["expires"]})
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


    def _audit(self, connection, who: str, action: str, subject: str, before, after) -> None:
        connection.execute(schema.audit.insert().values(
            at=self._now(), who=who, action=action, subject=subject,
            before=None if before is None else json.dumps(before, sort_keys=True),
            after=None if after is None else json.dumps(after, sort_keys=True)))
