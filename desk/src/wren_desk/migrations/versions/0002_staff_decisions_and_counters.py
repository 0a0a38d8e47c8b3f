"""Counters the web service shares between its workers (rate limits, failed logins), and who decided a request.

Revision ID: 0002
Revises: 0001
"""

import sqlalchemy as sa
from alembic import op

revision = "0002"
down_revision = "0001"
branch_labels = None
depends_on = None


def upgrade():
    op.create_table(
        "counters",
        sa.Column("key", sa.String(250), primary_key=True),
        sa.Column("hits", sa.Integer, nullable=False),
        sa.Column("expires_at", sa.Float, nullable=False))
    with op.batch_alter_table("requests") as table:
        table.add_column(sa.Column("decided_by", sa.String(100), nullable=True))
        table.add_column(sa.Column("decided_at", sa.DateTime, nullable=True))


def downgrade():
    with op.batch_alter_table("requests") as table:
        table.drop_column("decided_at")
        table.drop_column("decided_by")
    op.drop_table("counters")
