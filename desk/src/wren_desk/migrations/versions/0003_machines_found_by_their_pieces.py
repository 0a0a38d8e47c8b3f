"""Machines found by their pieces: drive 0's serial, the processor and the address of each machine's code, with
an index on each (and on the code), so that a pasted code is found among a million machines without reading them
all.

Revision ID: 0003
Revises: 0002
"""

import sqlalchemy as sa
from alembic import op

import wren

revision = "0003"
down_revision = "0002"
branch_labels = None
depends_on = None


def upgrade():
    with op.batch_alter_table("machines") as table:
        table.add_column(sa.Column("disk_serial", sa.String(200), nullable=True))
        table.add_column(sa.Column("processor", sa.String(64), nullable=True))
        table.add_column(sa.Column("address", sa.String(64), nullable=True))
    connection = op.get_bind()
    machines = sa.table("machines", sa.column("id"), sa.column("code"), sa.column("disk_serial"),
                        sa.column("processor"), sa.column("address"))
    for row in connection.execute(sa.select(machines.c.id, machines.c.code)).all():
        pieces = wren.decode(row.code).pieces
        connection.execute(machines.update().where(machines.c.id == row.id).values(
            disk_serial=pieces[wren.Piece.DISK_SERIAL], processor=pieces[wren.Piece.PROCESSOR_SIGNATURE],
            address=pieces[wren.Piece.IP_ADDRESS]))
    op.create_index("machines_by_code", "machines", ["code"])
    op.create_index("machines_by_disk_serial", "machines", ["disk_serial"])
    op.create_index("machines_by_processor_and_address", "machines", ["processor", "address"])


def downgrade():
    op.drop_index("machines_by_processor_and_address", "machines")
    op.drop_index("machines_by_disk_serial", "machines")
    op.drop_index("machines_by_code", "machines")
    with op.batch_alter_table("machines") as table:
        table.drop_column("address")
        table.drop_column("processor")
        table.drop_column("disk_serial")
