"""Sessions the desk can end and accounts and tokens with a life: each staff member's session generation (a session
holds while it carries the current one), when an account was disabled, and when an API token was revoked.

Revision ID: 0004
Revises: 0003
"""

import sqlalchemy as sa
from alembic import op

revision = "0004"
down_revision = "0003"
branch_labels = None
depends_on = None


def upgrade():
    with op.batch_alter_table("staff") as table:
        table.add_column(sa.Column("session_generation", sa.Integer, nullable=False, server_default="0"))
        table.add_column(sa.Column("disabled_at", sa.DateTime, nullable=True))
    with op.batch_alter_table("api_tokens") as table:
        table.add_column(sa.Column("revoked_at", sa.DateTime, nullable=True))


def downgrade():
    with op.batch_alter_table("api_tokens") as table:
        table.drop_column("revoked_at")
    with op.batch_alter_table("staff") as table:
        table.drop_column("disabled_at")
        table.drop_column("session_generation")
