"""A desk's state folder: its settings (desk.conf: the database, the file that holds the key's passphrase) and its
signing key (desk.key, its owner's alone, encrypted unless the vendor said otherwise), and the key that signs the
web service's session cookies (session.key), which every worker shares."""

import json
import os
import pathlib
import secrets
from typing import Optional

import wren

from . import store
from .desk import Desk

SETTINGS = "desk.conf"
KEY = "desk.key"
SESSION_KEY = "session.key"
FIRST_ADMIN = "admin"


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


def init(state: str, database: Optional[str], passphrase_file: Optional[str]) -> tuple:
    """Makes the state folder, the database, the desk's key and the first admin: the desk's public key, for the
    product's keyring, and the first admin's password (shown this once)."""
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
    _write_private(folder / SESSION_KEY, secrets.token_hex(32) + "\n")
    _write_private(folder / SETTINGS, json.dumps(settings, indent=2) + "\n")
    desk = Desk(store.engine_for(url), "", pair.public_key)
    password = desk.add_staff(FIRST_ADMIN, "admin", who="init")
    desk.engine.dispose()
    return pair.public_key, password


def session_key(state: str) -> str:
    """The state folder's key for session cookies, made on first use by a folder from before there was one."""
    path = pathlib.Path(state) / SESSION_KEY
    try:
        _write_private(path, secrets.token_hex(32) + "\n")
    except FileExistsError:
        pass
    return path.read_text(encoding="ascii").strip()


# What a settings file may hold, beside what init writes into the state folder's (database, passphrase_file,
# public_key).
SETTING_NAMES = {"database", "passphrase_file", "bind", "workers", "threads", "read_timeout", "limits", "proxies",
                 "proxy_addresses", "support_contact", "vendor_name", "retention_days", "log_client_addresses"}
# What the desk tells and how: who hears of a waiting request, the mail server, the hosts beside loopback that an
# http:// webhook may name, and whether serve starts the deliverer.
SETTING_NAMES |= {"staff_mail", "smtp", "webhook_hosts", "deliverer"}


def read_settings_file(path: str) -> dict:
    """A settings file: a JSON object of SETTING_NAMES."""
    try:
        values = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
    except json.JSONDecodeError as error:
        raise ValueError(f"{path}: not a JSON object of settings ({error})") from None
    if not isinstance(values, dict):
        raise ValueError(f"{path}: not a JSON object of settings")
    unknown = sorted(set(values) - SETTING_NAMES)
    if unknown:
        raise ValueError(f"{path}: no such setting: {', '.join(unknown)} "
                         f"(there are {', '.join(sorted(SETTING_NAMES))})")
    return {name: value for name, value in values.items() if value is not None}


def settings(state: str, settings_file: Optional[str] = None) -> dict:
    """The state folder's desk.conf (the database, the passphrase file, the desk's public key and, where a vendor
    sets them, the rate limits ("limits": {"login": "10 per minute", "self_service": ..., "api": ...}), the number
    of reverse proxies before the desk ("proxies": 1) and their addresses ("proxy_addresses": ["127.0.0.1"]),
    "bind", "workers", "threads" (a worker's) and "read_timeout" (the seconds a client has to send its request)),
    under a settings file's values, and
    DATABASE_URL over both."""
    values = json.loads((pathlib.Path(state) / SETTINGS).read_text(encoding="utf-8"))
    if settings_file:
        values.update(read_settings_file(settings_file))
    if os.environ.get("DATABASE_URL"):
        values["database"] = os.environ["DATABASE_URL"]
    return values


def migrate(state: str, settings_file: Optional[str] = None) -> None:
    engine = store.engine_for(settings(state, settings_file)["database"])
    try:
        store.migrate(engine)
    finally:
        engine.dispose()


def open_desk(state: str, settings_file: Optional[str] = None, migrate_first: bool = True) -> Desk:
    """The desk of a state folder, its database migrated (unless the caller did) and its key opened once."""
    folder = pathlib.Path(state)
    conf = settings(state, settings_file)
    passphrase = read_passphrase(conf["passphrase_file"]) if conf.get("passphrase_file") else None
    secret = wren.open_secret_key(wren.read_secret_key(folder / KEY), passphrase)
    engine = store.engine_for(conf["database"])
    if migrate_first:
        store.migrate(engine)
    return _telling(Desk(engine, secret, conf["public_key"], support_contact=conf.get("support_contact"),
                         vendor_name=conf.get("vendor_name"), retention_days=conf.get("retention_days")), conf)


def _telling(desk: Desk, conf: dict) -> Desk:
    """The desk with the settings of what it tells."""
    for name in ("staff_mail", "webhook_hosts"):
        values = conf.get(name, [])
        if not isinstance(values, list) or not all(isinstance(value, str) for value in values):
            raise ValueError(f"{name}: a list of texts")
        setattr(desk, name, tuple(values))
    if conf.get("smtp") is not None:
        from .deliverer import check_smtp
        check_smtp(conf["smtp"])  # a mistake in it stops serve and deliver at once, not each mail later
    return desk


def open_deliverer(state: str, settings_file: Optional[str] = None):
    """The deliverer of a state folder's desk, with its mail setting."""
    from .deliverer import Deliverer
    desk = open_desk(state, settings_file)
    return Deliverer(desk, smtp=settings(state, settings_file).get("smtp"))
