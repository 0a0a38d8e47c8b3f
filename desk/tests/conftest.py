"""A desk on SQLite in a scratch folder, with an unencrypted key (the passphrase's cost belongs to the tests of the
commands), a product that tolerates the address, and the Flask test client."""

import datetime
import os
import pathlib
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import uuid

import pytest
import sqlalchemy as sa

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "desk" / "src"), str(ROOT / "python" / "src")]

import wren  # noqa: E402
from wren_desk import store  # noqa: E402
from wren_desk.app import create_app  # noqa: E402
from wren_desk.desk import Desk  # noqa: E402

# Codes of the golden table's first machine and of machines beside it: another address, other disks.
TYPICAL = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"
OTHER_ADDRESS = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG"


def disk(n):
    """The typical machine with another drive 0 for every n below 81 (no "3", which the code's hardware part never
    holds: it becomes "7")."""
    digits = "012456789"
    return TYPICAL.replace("7127456", f"71274{digits[n // 9]}{digits[n % 9]}")


class Clock:
    def __init__(self):
        self.now = datetime.datetime(2026, 12, 15, 9, 0)

    def __call__(self):
        return self.now


@pytest.fixture
def clock():
    return Clock()


@pytest.fixture
def keys():
    return wren.key_pair()


POSTGRESQL = pathlib.Path("/usr/lib/postgresql/15/bin")


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.fixture(scope="session")
def postgresql():
    """A PostgreSQL 15 of these tests' own: a cluster in a scratch folder, listening on loopback alone on a free
    port, run as the postgres user when the tests run as root (PostgreSQL refuses root), stopped at the end."""
    if not (POSTGRESQL / "initdb").exists():
        pytest.skip("PostgreSQL 15 is not installed (the test command installs postgresql-15)")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="wren-desk-postgresql-"))
    as_user = []
    if os.geteuid() == 0:
        account = pwd.getpwnam("postgres")
        os.chown(folder, account.pw_uid, account.pw_gid)
        as_user = ["runuser", "-u", "postgres", "--"]
    data, port = folder / "data", free_loopback_port()
    subprocess.run(as_user + [str(POSTGRESQL / "initdb"), "-D", str(data), "-U", "wren", "--auth=trust",
                              "--no-sync", "-E", "UTF8"], check=True, capture_output=True)
    # -w: pg_ctl returns once the server takes connections.
    subprocess.run(as_user + [str(POSTGRESQL / "pg_ctl"), "-D", str(data), "-l", str(folder / "log"), "-w", "-o",
                              f"-c listen_addresses=127.0.0.1 -p {port} -k {folder} -c fsync=off", "start"],
                   check=True, capture_output=True)
    try:
        yield f"postgresql+psycopg2://wren@127.0.0.1:{port}"
    finally:
        subprocess.run(as_user + [str(POSTGRESQL / "pg_ctl"), "-D", str(data), "-m", "fast", "-w", "stop"],
                       capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(params=["sqlite", "postgresql"])
def database(request, tmp_path):
    """A database of its own for one test, SQLite and PostgreSQL in turn."""
    if request.param == "sqlite":
        yield store.sqlite_url(tmp_path)
        return
    server = request.getfixturevalue("postgresql")
    name = "desk_" + uuid.uuid4().hex
    admin = sa.create_engine(f"{server}/postgres", isolation_level="AUTOCOMMIT", future=True)
    with admin.connect() as connection:
        connection.exec_driver_sql(f"CREATE DATABASE {name}")
    yield f"{server}/{name}"
    with admin.connect() as connection:
        connection.exec_driver_sql(f"DROP DATABASE {name} WITH (FORCE)")
    admin.dispose()


@pytest.fixture
def desk(database, keys, clock):
    engine = store.engine_for(database)
    store.migrate(engine)
    made = Desk(engine, keys.secret_key, keys.public_key, now=clock)
    made.add_product("Acme Editor", tolerate=["ip_address"])
    yield made
    engine.dispose()


@pytest.fixture
def client(desk):
    return create_app(desk).test_client()
