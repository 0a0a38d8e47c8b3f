"""A desk on SQLite in a scratch folder, with an unencrypted key (the passphrase's cost belongs to the tests of the
commands), a product that tolerates the address, and the Flask test client."""

import datetime
import os
import pathlib
import sys

import pytest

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


@pytest.fixture
def desk(tmp_path, keys, clock):
    engine = store.engine_for(store.sqlite_url(tmp_path))
    store.migrate(engine)
    made = Desk(engine, keys.secret_key, keys.public_key, now=clock)
    made.add_product("Acme Editor", tolerate=["ip_address"])
    yield made
    engine.dispose()


@pytest.fixture
def client(desk):
    return create_app(desk).test_client()
