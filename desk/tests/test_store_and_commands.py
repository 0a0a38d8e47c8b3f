"""The database from empty by the migrations, and the commands that make a desk and fill it."""

import json
import os
import sqlite3.dbapi2
import stat
import subprocess
import sys
import threading

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema, store
from wren_desk.desk import Desk
from wren_desk.errors import DeskError

import local_postgresql
from conftest import ROOT, TYPICAL
from serving import PATIENCE, wait_for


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
    assert run_desk("product", "add", "Acme CAD", "--state", str(state), "--feature", "plot", "--feature",
                    "render").returncode == 0
    unsold = run_desk("order", "add", "--state", str(state), "--product", "Acme CAD", "--seats", "1", "--feature",
                      "engrave")
    assert unsold.returncode == 2 and "sells no feature engrave" in unsold.stderr
    order = run_desk("order", "add", "--state", str(state), "--product", "Acme CAD", "--seats", "2", "--customer",
                     "Example Ltd.", "--feature", "render")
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
    check = wren.check_licence(answer["licence"], public_key, product="Acme CAD", code=TYPICAL)
    assert check.holds and check.licence.fields == {"order": number, "features": "render"}
    assert check.licence.licensee == "Example Ltd."


def test_products_and_orders_are_listed_shown_changed_and_ended_by_the_commands(tmp_path):
    state = str(tmp_path / "state")
    assert run_desk("init", "--state", state, "--no-passphrase").returncode == 0
    added = run_desk("product", "add", "Acme CAD", "--state", state, "--feature", "plot", "--lifetime", "30")
    assert added.returncode == 0 and json.loads(added.stdout) == {
        "name": "Acme CAD", "tolerated": [], "lifetime_days": 30, "features": ["plot"]}
    assert json.loads(run_desk("product", "show", "Acme CAD", "--state", state).stdout)["features"] == ["plot"]
    assert run_desk("product", "list", "--state", state).stdout.startswith("Acme CAD\ttolerates nothing")
    assert "no product named 'Nothing'" in run_desk("product", "show", "Nothing", "--state", state).stderr
    numbers = [run_desk("order", "add", "--state", state, "--product", "Acme CAD", "--seats", "1", "--customer",
                        name).stdout.split()[1] for name in ("Example Ltd.", "Other plc")]
    listed = run_desk("order", "list", "--state", state, "--customer", "example").stdout.splitlines()
    assert [line.split("\t")[0] for line in listed] == [numbers[0]]
    assert len(run_desk("order", "list", "--state", state, "--product", "Acme CAD").stdout.splitlines()) == 2
    changed = run_desk("order", "change", numbers[0], "--state", state, "--seats", "3", "--expires", "2027-06-30",
                       "--transfers", "2", "--feature", "plot")
    assert changed.returncode == 0, changed.stderr
    assert {k: json.loads(changed.stdout)[k] for k in ("seats", "expires", "transfers", "features", "state")} == {
        "seats": 3, "expires": "2027-06-30", "transfers": 2, "features": ["plot"], "state": "active"}
    refusals = [
        (["order", "change", numbers[0]], "nothing to change"),
        (["order", "change", numbers[0], "--feature", "engrave"], "sells no feature engrave"),
        (["order", "change", "W-NONE", "--seats", "2"], "there is no order W-NONE"),
        (["order", "end", numbers[0]], "the following arguments are required: --reason"),
    ]
    for arguments, says in refusals:
        refused = run_desk(*arguments, "--state", state)
        assert refused.returncode == 2 and says in refused.stderr, (arguments, refused.stderr)
    ended = run_desk("order", "end", numbers[0], "--state", state, "--reason", "refund")
    assert ended.returncode == 0 and json.loads(ended.stdout)["state"] == "ended" and "0 machine(s)" in ended.stderr
    again = run_desk("order", "change", numbers[0], "--state", state, "--seats", "4")
    assert again.returncode == 2 and "this order has ended" in again.stderr
    assert "ended" in run_desk("order", "list", "--state", state, "--customer", "Example").stdout


def test_the_settings_name_the_vendor_and_the_support_contact(tmp_path):
    state = str(tmp_path / "state")
    assert run_desk("init", "--state", state, "--no-passphrase").returncode == 0
    settings = tmp_path / "desk.conf"
    settings.write_text(json.dumps({"vendor_name": "Acme", "support_contact": "support@acme.example"}),
                        encoding="utf-8")
    sys.path.insert(0, str(ROOT / "desk" / "src"))
    from wren_desk import state as desk_state
    desk = desk_state.open_desk(state, str(settings))
    assert (desk.vendor_name, desk.support_contact) == ("Acme", "support@acme.example")
    assert (desk_state.open_desk(state).vendor_name, desk_state.open_desk(state).support_contact) == (
        "", "the vendor's support")
    assert desk.retention_days == 400
    for days, opened in [(30, True), ("30", False), (0, False)]:
        settings.write_text(json.dumps({"retention_days": days}), encoding="utf-8")
        if opened:
            assert desk_state.open_desk(state, str(settings)).retention_days == days
        else:
            with pytest.raises(ValueError, match="retention_days: a whole number of days"):
                desk_state.open_desk(state, str(settings))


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


def test_staff_are_disabled_enabled_and_given_roles_by_the_commands_never_the_last_admin(tmp_path):
    state = str(tmp_path / "state")
    admin_password = dict(line.rsplit(" ", 1) for line in run_desk("init", "--state", state, "--no-passphrase")
                          .stdout.splitlines())["admin password"]
    sam_password = run_desk("staff", "add", "sam", "--role", "support", "--state", state).stdout.strip()
    # Each command in turn, its exit status and the words of a refusal.
    steps = [(["disable", "admin"], 2, "'admin' is the last enabled admin"),
             (["role", "sam", "admin"], 0, ""),
             (["disable", "admin"], 0, ""),
             (["enable", "admin"], 0, "")]
    for arguments, status, words in steps:
        done = run_desk("staff", *arguments, "--state", state)
        assert done.returncode == status and words in done.stderr, (arguments, done.stderr)

    sys.path.insert(0, str(ROOT / "desk" / "src"))
    from wren_desk import state as desk_state
    desk = desk_state.open_desk(state)
    assert [(s.name, s.role, s.disabled_at is None) for s in desk.staff_list()] == [("admin", "admin", True),
                                                                                   ("sam", "admin", True)]
    assert desk.log_in("admin", admin_password).role == "admin", "enabled again, with the password it had"
    assert desk.log_in("sam", sam_password).role == "admin"
    desk.disable_staff("sam", who="test")
    with pytest.raises(DeskError) as refused:
        desk.log_in("sam", sam_password)
    assert refused.value.status == 401, "a disabled account logs in with no password"
    assert [e.action for e in desk.audit_log(who="command")][:4] == [
        "staff enabled", "staff disabled", "role changed", "staff added"]
    desk.engine.dispose()


def test_two_admins_who_disable_each_other_at_once_leave_one_admin(postgresql, keys, monkeypatch):
    # On PostgreSQL, where rows are locked one by one (SQLite's writers take the whole database's lock first).
    with local_postgresql.new_database(postgresql, "admins") as url:
        engine = store.engine_for(url)
        store.migrate(engine)
        desk = Desk(engine, keys.secret_key, keys.public_key)
        desk.add_staff("ada", "admin")
        desk.add_staff("bob", "admin")
        second = {}

        def bob_disables_ada():
            try:
                desk.disable_staff("ada", who="staff:bob")
                second["outcome"] = "disabled"
            except DeskError as refusal:
                second["outcome"] = refusal.status

        def waits_on_a_lock():
            with engine.connect() as connection:
                return connection.execute(sa.text("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                  "current_database() AND wait_event_type = 'Lock'")).scalar() > 0

        checked = desk._keep_an_admin

        def bob_in_between(admins, member, what):
            # Ada's disabling of bob has read the admins: bob's of ada goes as far as it may before hers ends.
            if not second:
                second["thread"] = threading.Thread(target=bob_disables_ada)
                second["thread"].start()
                wait_for(lambda: "outcome" in second or waits_on_a_lock(), "bob's request done, or waiting")
            return checked(admins, member, what)

        monkeypatch.setattr(desk, "_keep_an_admin", bob_in_between)
        desk.disable_staff("bob", who="staff:ada")
        second["thread"].join(timeout=PATIENCE)
        assert second["outcome"] == 409, "bob's request, decided after ada's, finds ada the last admin"
        assert [(s.name, s.disabled_at is None) for s in desk.staff_list()] == [("ada", True), ("bob", False)]
        engine.dispose()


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


def test_an_older_desk_s_orders_and_requests_keep_their_meaning_when_it_migrates(database):
    import datetime
    engine = store.engine_for(database)
    store.migrate(engine, "0003")
    now = datetime.datetime(2026, 12, 1)
    with engine.begin() as connection:
        connection.execute(sa.text("INSERT INTO products (id, name, tolerated) VALUES (1, 'Acme', '')"))
        connection.execute(sa.text("INSERT INTO customers (id, name, email) VALUES (1, 'Ada', 'ada@example.com')"))
        connection.execute(sa.text("INSERT INTO orders (id, number, key_hash, product_id, customer_id, seats, "
                                   "transfers_per_year, created) VALUES (1, 'W-1', 'h', 1, 1, 1, 1, :now)"),
                           {"now": now})
        connection.execute(sa.text("INSERT INTO requests (id, order_id, code, created, status) "
                                   "VALUES (1, 1, :code, :now, 'waiting')"), {"code": TYPICAL, "now": now})
    store.migrate(engine)
    with engine.connect() as connection:
        order = connection.execute(sa.select(schema.orders)).one()
        request = connection.execute(sa.select(schema.requests)).one()
        customer = connection.execute(sa.select(schema.customers)).one()
        product = connection.execute(sa.select(schema.products)).one()
    assert (order.features, order.reference, order.ended_at) == (None, None, None), "all features, active"
    assert (request.kind, customer.erased_at, product.features) == ("activation", None, "")
    engine.dispose()
