"""The database from empty by the migrations, and the commands that make a desk and fill it."""

import json
import os
import sqlite3.dbapi2
import stat
import subprocess
import sys

import sqlalchemy as sa

import wren
from wren_desk import schema, store

from conftest import ROOT, TYPICAL


def test_the_migrations_make_every_table_the_queries_name(database):
    engine = store.engine_for(database)
    store.migrate(engine)
    assert store.current_revision(engine) == "0006"
    found = sa.inspect(engine)
    for table in schema.metadata.sorted_tables:
        assert {column["name"] for column in found.get_columns(table.name)} == set(table.columns.keys()), table.name
    store.migrate(engine)  # again: nothing to do
    assert store.current_revision(engine) == "0006"
    if engine.dialect.name == "sqlite":
        with engine.connect() as connection:
            assert connection.exec_driver_sql("PRAGMA journal_mode").scalar() == "wal"
            assert connection.exec_driver_sql("PRAGMA foreign_keys").scalar() == 1
    engine.dispose()


def test_every_sqlite_connection_of_the_desk_syncs_each_commit(tmp_path, monkeypatch):
    # As an SQLite built with another default would open them: synchronous off, until the desk sets it.
    opened = sqlite3.dbapi2.connect  # what SQLAlchemy's driver calls

    def connect_unsynced(*arguments, **options):
        connection = opened(*arguments, **options)
        connection.execute("PRAGMA synchronous=OFF")
        return connection

    monkeypatch.setattr(sqlite3.dbapi2, "connect", connect_unsynced)
    engine = store.engine_for(store.sqlite_url(tmp_path))
    store.migrate(engine)
    held = [engine.raw_connection() for _ in range(3)]  # three of the pool's connections at once: three made
    try:
        assert [connection.execute("PRAGMA synchronous").fetchone()[0] for connection in held] == [2, 2, 2]
    finally:
        for connection in held:
            connection.close()
        engine.dispose()


def run_desk(*arguments):
    environment = dict(os.environ, PYTHONPATH=f"{ROOT / 'desk' / 'src'}:{ROOT / 'python' / 'src'}")
    return subprocess.run(["/usr/bin/python3", "-m", "wren_desk", *arguments], capture_output=True, text=True,
                          env=environment, stdin=subprocess.DEVNULL)


def test_a_desk_made_and_filled_by_its_commands_signs_with_its_own_key(tmp_path):
    state = tmp_path / "state"
    (tmp_path / "pass.txt").write_text("desk passphrase\n", encoding="utf-8")
    made = run_desk("init", "--state", str(state), "--passphrase-file", str(tmp_path / "pass.txt"))
    assert made.returncode == 0, made.stderr
    shown = dict(line.rsplit(" ", 1) for line in made.stdout.splitlines())
    public_key, password = shown["public key"], shown["admin password"]
    assert public_key.startswith("wren-ed25519:") and "keyring" in made.stderr and len(password) >= 20
    key_file = state / "desk.key"
    assert stat.S_IMODE(key_file.stat().st_mode) == 0o600
    assert key_file.read_text(encoding="ascii").startswith("wren-ed25519-secret:encrypted:")
    assert "desk passphrase" not in (state / "desk.conf").read_text(encoding="utf-8")
    assert run_desk("init", "--state", str(state), "--no-passphrase").returncode == 2, "never over a desk"
    assert run_desk("product", "add", "Acme Editor", "--state", str(state), "--tolerate", "ip_address").returncode == 0
    bad = run_desk("product", "add", "Other", "--state", str(state), "--tolerate", "address")
    assert bad.returncode == 2 and "not a piece" in bad.stderr
    order = run_desk("order", "add", "--state", str(state), "--product", "Acme Editor", "--seats", "2")
    assert order.returncode == 0, order.stderr
    number, key = (line.split(" ", 2)[-1] for line in order.stdout.splitlines())
    assert key.startswith("wren-order-") and len(key) >= 32
    with open(state / "desk.conf", encoding="utf-8") as settings:
        engine = store.engine_for(json.load(settings)["database"])
    with engine.connect() as connection:
        stored = connection.execute(sa.select(schema.orders.c.key_hash)).scalar_one()
    assert key not in stored, "only the key's hash is kept"

    sys.path.insert(0, str(ROOT / "desk" / "src"))
    from wren_desk import state as desk_state
    from wren_desk.app import create_app
    client = create_app(desk_state.open_desk(str(state))).test_client()
    answer = client.post("/api/v1/activations", json={"order_key": key, "code": TYPICAL}).get_json()
    check = wren.check_licence(answer["licence"], public_key, product="Acme Editor", code=TYPICAL)
    assert check.holds and check.licence.fields == {"order": number}


def test_staff_accounts_from_the_commands_show_each_password_once(tmp_path):
    state = str(tmp_path / "state")
    shown = dict(line.rsplit(" ", 1) for line in run_desk("init", "--state", state, "--no-passphrase")
                 .stdout.splitlines())
    added = run_desk("staff", "add", "sam", "--role", "support", "--state", state)
    assert added.returncode == 0 and len(added.stdout.strip()) >= 20
    assert run_desk("staff", "add", "sam", "--role", "support", "--state", state).returncode == 2
    owner = run_desk("staff", "add", "eve", "--role", "owner", "--state", state)
    assert owner.returncode == 2 and "invalid choice: 'owner'" in owner.stderr
    reset = run_desk("staff", "password", "admin", "--state", state)
    assert reset.returncode == 0 and reset.stdout.strip() != shown["admin password"]
    missing = run_desk("staff", "password", "nobody", "--state", state)
    assert missing.returncode == 2 and "no staff member named 'nobody'" in missing.stderr

    sys.path.insert(0, str(ROOT / "desk" / "src"))
    from wren_desk import state as desk_state
    desk = desk_state.open_desk(state)
    assert desk.log_in("admin", reset.stdout.strip()).role == "admin"
    assert desk.log_in("sam", added.stdout.strip()).role == "support"
    with desk.engine.connect() as connection:
        hashes = connection.execute(sa.select(schema.staff.c.password_hash)).scalars().all()
    assert all(h.startswith("$argon2id$") for h in hashes) and added.stdout.strip() not in " ".join(hashes)


def test_machines_of_an_older_desk_get_their_pieces_when_it_migrates(database):
    engine = store.engine_for(database)
    store.migrate(engine, "0002")
    import datetime
    now = datetime.datetime(2026, 12, 1)
    with engine.begin() as connection:
        connection.execute(sa.text("INSERT INTO products (id, name, tolerated) VALUES (1, 'Acme', '')"))
        connection.execute(sa.text("INSERT INTO orders (id, number, key_hash, product_id, seats, "
                                   "transfers_per_year, created) VALUES (1, 'W-1', 'h', 1, 1, 1, :now)"), {"now": now})
        connection.execute(sa.text("INSERT INTO machines (id, order_id, code, first_seen, last_seen) "
                                   "VALUES (1, 1, :code, :now, :now)"), {"code": TYPICAL, "now": now})
    store.migrate(engine)
    with engine.connect() as connection:
        row = connection.execute(sa.select(schema.machines)).one()
    assert (row.disk_serial, row.processor, row.address) == ("WAWCC4N7127456", "FFKFFFFF000706C7", "192.168.1.20")
    engine.dispose()
