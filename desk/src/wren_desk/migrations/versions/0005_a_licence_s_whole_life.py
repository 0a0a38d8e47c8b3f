"""A licence's whole life: the features products sell and orders hold, and requests to release a machine.

Revision ID: 0005
Revises: 0003
"""

import sqlalchemy as sa
from alembic import op

revision = "0005"
down_revision = "0003"
branch_labels = None
depends_on = None


def upgrade():
    with op.batch_alter_table("products") as table:
        table.add_column(sa.Column("features", sa.String(1000), nullable=False, server_default=""))
    with op.batch_alter_table("orders") as table:
        table.add_column(sa.Column("features", sa.String(1000), nullable=True))
    with op.batch_alter_table("requests") as table:
        table.add_column(sa.Column("kind", sa.String(16), nullable=False, server_default="activation"))


def downgrade():
    with op.batch_alter_table("requests") as table:
        table.drop_column("kind")
    with op.batch_alter_table("orders") as table:
        table.drop_column("features")
    with op.batch_alter_table("products") as table:
        table.drop_column("features")
