"""A licence's whole life: the features products sell and orders hold, requests to release a machine, the shop's
reference of an order, an order's end, the shop's requests kept for their retries, and customers erased.

Revision ID: 0005
Revises: 0003
"""

import sqlalchemy as sa
from alembic import op

revision = "0005"
down_revision = "0004"
branch_labels = None
depends_on = None


def upgrade():
    with op.batch_alter_table("customers") as table:
        table.add_column(sa.Column("erased_at", sa.DateTime, nullable=True))
    with op.batch_alter_table("products") as table:
        table.add_column(sa.Column("features", sa.String(1000), nullable=False, server_default=""))
    with op.batch_alter_table("orders") as table:
        table.add_column(sa.Column("features", sa.String(1000), nullable=True))
        table.add_column(sa.Column("reference", sa.String(100), nullable=True))
        table.add_column(sa.Column("ended_at", sa.DateTime, nullable=True))
        table.add_column(sa.Column("ended_reason", sa.String(500), nullable=True))
    # An index, not a constraint: SQLite would copy the table for a constraint, and the orders are referred to.
    op.create_index("orders_by_reference", "orders", ["reference"], unique=True)
    with op.batch_alter_table("requests") as table:
        table.add_column(sa.Column("kind", sa.String(16), nullable=False, server_default="activation"))
    op.create_table(
        "shop_requests",
        sa.Column("id", sa.Integer, primary_key=True),
        sa.Column("key_hash", sa.String(64), nullable=True, unique=True),
        sa.Column("body_hash", sa.String(64), nullable=False),
        sa.Column("order_id", sa.Integer, sa.ForeignKey("orders.id"), nullable=False, index=True),
        sa.Column("created", sa.DateTime, nullable=False))


def downgrade():
    op.drop_table("shop_requests")
    with op.batch_alter_table("customers") as table:
        table.drop_column("erased_at")
    with op.batch_alter_table("requests") as table:
        table.drop_column("kind")
    op.drop_index("orders_by_reference", "orders")
    with op.batch_alter_table("orders") as table:
        table.drop_column("ended_reason")
        table.drop_column("ended_at")
        table.drop_column("reference")
        table.drop_column("features")
    with op.batch_alter_table("products") as table:
        table.drop_column("features")
