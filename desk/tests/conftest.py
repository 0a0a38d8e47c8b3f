"""A desk on SQLite in a scratch folder, with an unencrypted key (the passphrase's cost belongs to the tests of the
commands), a product that tolerates the address, and the Flask test client."""

import datetime
import pathlib
import sys

import pytest
import sqlalchemy as sa

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "desk" / "src"), str(ROOT / "python" / "src")]

import wren  # noqa: E402
from wren_desk import store  # noqa: E402
from wren_desk.app import create_app  # noqa: E402
from wren_desk.desk import Desk  # noqa: E402

import local_postgresql  # noqa: E402
from local_postgresql import free_loopback_port  # noqa: E402,F401  (for the tests that serve a desk)

# Codes of the golden table's first machine and of machines beside it: another address, other disks.
TYPICAL = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"
OTHER_ADDRESS = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG"


def disk(n):
    """The typical machine with another drive 0 for every n below 81 (no "3", which the code's hardware part never
    holds: it becomes "7")."""
    digits = "012456789"
    return TYPICAL.replace("7127456", f"71274{digits[n // 9]}{digits[n % 9]}")


def other_computer(n):
    """Another computer than the typical one for every n below 9: another processor signature and another drive 0."""
    return disk(n).replace("000706C7", f"0009{'012456789'[n]}6A7")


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


@pytest.fixture(scope="session")
def postgresql():
    """A PostgreSQL 15 of these tests' own, on loopback and a free port, for the whole session."""
    if not local_postgresql.installed():
        pytest.skip("PostgreSQL 15 is not installed (the test command installs postgresql-15)")
    with local_postgresql.local_postgresql() as url:
        yield url


@pytest.fixture(params=["sqlite", "postgresql"])
def database(request, tmp_path):
    """A database of its own for one test, SQLite and PostgreSQL in turn."""
    if request.param == "sqlite":
        yield store.sqlite_url(tmp_path)
        return
    with local_postgresql.new_database(request.getfixturevalue("postgresql")) as url:
        yield url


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


@pytest.fixture
def receiver():
    """A webhook endpoint on loopback (telling.Receiver) that answers 200 unless told otherwise."""
    from telling import Receiver
    made = Receiver()
    yield made
    made.close()
