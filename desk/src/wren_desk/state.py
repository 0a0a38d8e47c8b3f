"""A desk's state folder: its settings (desk.conf: the database, the file that holds the key's passphrase) and its
signing key (desk.key, its owner's alone, encrypted unless the vendor said otherwise)."""

import json
import os
import pathlib
from typing import Optional

import wren

from . import store
from .desk import Desk

SETTINGS = "desk.conf"
KEY = "desk.key"


def _write_private(path: pathlib.Path, text: str) -> None:
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "w", encoding="ascii") as file:
        file.write(text)


def read_passphrase(path: str) -> str:
    """The first line of a passphrase file."""
    text = pathlib.Path(path).read_text(encoding="utf-8")
    line = text.splitlines()[0] if text else ""
    if not line:
        raise ValueError(f"{path}: the file holds no passphrase")
    return line


def init(state: str, database: Optional[str], passphrase_file: Optional[str]) -> str:
    """Makes the state folder, the database and the desk's key; the desk's public key, for the product's keyring."""
    folder = pathlib.Path(state)
    folder.mkdir(parents=True, exist_ok=True, mode=0o700)
    if (folder / SETTINGS).exists():
        raise FileExistsError(f"{folder / SETTINGS} exists: this folder holds a desk already")
    passphrase = read_passphrase(passphrase_file) if passphrase_file else None
    pair = wren.key_pair(passphrase=passphrase)
    url = database or store.sqlite_url(folder)
    store.migrate(store.engine_for(url))
    _write_private(folder / KEY, pair.secret_key)
    settings = {"database": url, "passphrase_file": os.path.abspath(passphrase_file) if passphrase_file else None,
                "public_key": pair.public_key}
    _write_private(folder / SETTINGS, json.dumps(settings, indent=2) + "\n")
    return pair.public_key


def open_desk(state: str) -> Desk:
    """The desk of a state folder, its database migrated and its key opened once."""
    folder = pathlib.Path(state)
    settings = json.loads((folder / SETTINGS).read_text(encoding="utf-8"))
    url = os.environ.get("DATABASE_URL") or settings["database"]
    passphrase = read_passphrase(settings["passphrase_file"]) if settings.get("passphrase_file") else None
    secret = wren.open_secret_key(wren.read_secret_key(folder / KEY), passphrase)
    engine = store.engine_for(url)
    store.migrate(engine)
    return Desk(engine, secret, settings["public_key"])
