"""The desk's tables (SQLAlchemy Core). Alembic's migrations (migrations/versions) make them; this module names them
for the queries, and the migration test holds the two together."""

import functools

import sqlalchemy as sa

import wren

metadata = sa.MetaData()

# What a vendor sells: the pieces a machine's code may change in without the licence failing, and how long a
# licence lasts (None: as long as its order).
products = sa.Table(
    "products", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("name", sa.String(200), nullable=False, unique=True),
    sa.Column("tolerated", sa.String(200), nullable=False, server_default=""),
    sa.Column("lifetime_days", sa.Integer, nullable=True),
    # The features it sells, each a name its program checks for (comma-separated, sorted).
    sa.Column("features", sa.String(1000), nullable=False, server_default=""),
)

customers = sa.Table(
    "customers", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("name", sa.String(200), nullable=False),
    sa.Column("email", sa.String(320), nullable=False, server_default=""),
    # When the customer's personal data was erased (name and e-mail a tombstone since).
    sa.Column("erased_at", sa.DateTime, nullable=True),
)

# An entitlement: seats on a product until a last day. The order key is what the customer holds; only its hash is
# kept. `tolerated` None: the product's; `features` (a subset of the product's) None: all of the product's.
orders = sa.Table(
    "orders", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("number", sa.String(32), nullable=False, unique=True),
    sa.Column("key_hash", sa.String(64), nullable=False, unique=True),
    sa.Column("product_id", sa.Integer, sa.ForeignKey("products.id"), nullable=False),
    sa.Column("customer_id", sa.Integer, sa.ForeignKey("customers.id"), nullable=True),
    sa.Column("seats", sa.Integer, nullable=False),
    sa.Column("expires", sa.Date, nullable=True),
    sa.Column("transfers_per_year", sa.Integer, nullable=False, server_default="1"),
    sa.Column("tolerated", sa.String(200), nullable=True),
    sa.Column("created", sa.DateTime, nullable=False),
    sa.Column("features", sa.String(1000), nullable=True),
    # The shop's own order number; and, once a refund or charge-back ended the order, when and staff's reason.
    sa.Column("reference", sa.String(100), nullable=True),
    sa.Column("ended_at", sa.DateTime, nullable=True),
    sa.Column("ended_reason", sa.String(500), nullable=True),
    sa.Index("orders_by_reference", "reference", unique=True),
)

# A machine of an order, by its code; retired when a transfer or staff moved the seat away.
machines = sa.Table(
    "machines", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("order_id", sa.Integer, sa.ForeignKey("orders.id"), nullable=False, index=True),
    sa.Column("code", sa.String(1024), nullable=False),
    sa.Column("first_seen", sa.DateTime, nullable=False),
    sa.Column("last_seen", sa.DateTime, nullable=False),
    sa.Column("retired_at", sa.DateTime, nullable=True),
    sa.Column("retired_why", sa.String(200), nullable=True),
    # Pieces of the code, for finding a pasted code's machine among many (see pieces_columns).
    sa.Column("disk_serial", sa.String(200), nullable=True),
    sa.Column("processor", sa.String(64), nullable=True),
    sa.Column("address", sa.String(64), nullable=True),
    sa.Index("machines_by_code", "code"),
    sa.Index("machines_by_disk_serial", "disk_serial"),
    sa.Index("machines_by_processor_and_address", "processor", "address"),
)


@functools.lru_cache(maxsize=4096)
def _pieces_columns(code: str) -> tuple:
    pieces = wren.decode(code).pieces
    return (("disk_serial", pieces[wren.Piece.DISK_SERIAL]), ("processor", pieces[wren.Piece.PROCESSOR_SIGNATURE]),
            ("address", pieces[wren.Piece.IP_ADDRESS]))


def pieces_columns(code: str) -> dict:
    """The machines table's piece columns for a (well-formed) code; an activation asks for them more than once,
    so each code is taken apart once."""
    return dict(_pieces_columns(code))

licences = sa.Table(
    "licences", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("machine_id", sa.Integer, sa.ForeignKey("machines.id"), nullable=False, index=True),
    sa.Column("text", sa.Text, nullable=False),
    sa.Column("issued", sa.DateTime, nullable=False),
    sa.Column("expires", sa.Date, nullable=True),
    sa.Column("replaces_id", sa.Integer, sa.ForeignKey("licences.id"), nullable=True),
)

# Requests no rule could grant (no seat, no transfer left), for staff.
requests = sa.Table(
    "requests", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("order_id", sa.Integer, sa.ForeignKey("orders.id"), nullable=False, index=True),
    sa.Column("code", sa.String(1024), nullable=False),
    sa.Column("created", sa.DateTime, nullable=False),
    sa.Column("status", sa.String(16), nullable=False, server_default="waiting"),
    sa.Column("reason", sa.String(500), nullable=True),
    sa.Column("decided_by", sa.String(100), nullable=True),
    sa.Column("decided_at", sa.DateTime, nullable=True),
    # What it asks for: "activation" (a seat for its code) or "release" (its code's machine's seat freed).
    sa.Column("kind", sa.String(16), nullable=False, server_default="activation"),
)

# The shop's requests to make an order, for a day, so that a retry (the same Idempotency-Key, or the same
# reference) gets the same order: the key's hash, the request body's, and the order made.
shop_requests = sa.Table(
    "shop_requests", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("key_hash", sa.String(64), nullable=True, unique=True),
    sa.Column("body_hash", sa.String(64), nullable=False),
    sa.Column("order_id", sa.Integer, sa.ForeignKey("orders.id"), nullable=False, index=True),
    sa.Column("created", sa.DateTime, nullable=False),
)

staff = sa.Table(
    "staff", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("name", sa.String(100), nullable=False, unique=True),
    sa.Column("password_hash", sa.String(200), nullable=False),
    sa.Column("role", sa.String(16), nullable=False),
    # A session holds while it carries this number: a logout, a new password, a role change or disabling the
    # account counts it up, which ends every session of the member at once.
    sa.Column("session_generation", sa.Integer, nullable=False, server_default="0"),
    sa.Column("disabled_at", sa.DateTime, nullable=True),
)

api_tokens = sa.Table(
    "api_tokens", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("token_hash", sa.String(64), nullable=False, unique=True),
    sa.Column("scope", sa.String(16), nullable=False),
    sa.Column("created", sa.DateTime, nullable=False),
    sa.Column("revoked_at", sa.DateTime, nullable=True),
)

# Appended to, never changed: who did what, when, to what, and the record before and after.
audit = sa.Table(
    "audit", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("at", sa.DateTime, nullable=False),
    sa.Column("who", sa.String(100), nullable=False),
    sa.Column("action", sa.String(50), nullable=False),
    sa.Column("subject", sa.String(100), nullable=False),
    sa.Column("before", sa.Text, nullable=True),
    sa.Column("after", sa.Text, nullable=True),
)

# Counts that every worker and every desk on the database share: rate limits and failed logins, each until its
# window ends (seconds since the epoch).
counters = sa.Table(
    "counters", metadata,
    sa.Column("key", sa.String(250), primary_key=True),
    sa.Column("hits", sa.Integer, nullable=False),
    sa.Column("expires_at", sa.Float, nullable=False),
)

# What the desk tells: an event of a change (or a mail), written in the change's own transaction (outbox.py).
outbox = sa.Table(
    "outbox", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("type", sa.String(40), nullable=False),
    sa.Column("created", sa.DateTime, nullable=False),
    sa.Column("order_number", sa.String(32), nullable=True),
    sa.Column("body", sa.Text, nullable=False),
)

# The vendor's endpoints; `secret` is the signing secret encrypted (webhooks.py), `events` the types it takes
# ("" for every type).
webhooks = sa.Table(
    "webhooks", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("url", sa.String(2000), nullable=False),
    sa.Column("events", sa.String(1000), nullable=False, server_default=""),
    sa.Column("secret", sa.Text, nullable=False),
    sa.Column("created", sa.DateTime, nullable=False),
    sa.Column("removed_at", sa.DateTime, nullable=True),
)

# One outbox row to one endpoint (or, `webhook_id` None, one mail to `mail_to`), until it is delivered or failed.
# A deliverer claims a delivery until `claimed_until`, so that no two send it at once and one killed mid-delivery
# leaves it to be sent again.
deliveries = sa.Table(
    "deliveries", metadata,
    sa.Column("id", sa.Integer, primary_key=True),
    sa.Column("outbox_id", sa.Integer, sa.ForeignKey("outbox.id"), nullable=False, index=True),
    sa.Column("webhook_id", sa.Integer, sa.ForeignKey("webhooks.id"), nullable=True),
    sa.Column("mail_to", sa.String(2000), nullable=True),
    sa.Column("order_number", sa.String(32), nullable=True),
    sa.Column("status", sa.String(16), nullable=False),
    sa.Column("attempts", sa.Integer, nullable=False, server_default="0"),
    sa.Column("pending_since", sa.DateTime, nullable=False),
    sa.Column("next_at", sa.DateTime, nullable=False),
    sa.Column("claimed_until", sa.DateTime, nullable=True),
    sa.Column("last_status", sa.Integer, nullable=True),
    sa.Column("last_error", sa.String(300), nullable=True),
    sa.Column("delivered_at", sa.DateTime, nullable=True),
    sa.Index("deliveries_due", "status", "next_at"),
    sa.Index("deliveries_in_order", "webhook_id", "order_number", "status"),
)
