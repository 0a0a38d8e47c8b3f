"""Backups that restore, and exports. A backup is one tar file: a manifest, the desk's key as it rests (encrypted
unless the vendor chose otherwise; the passphrase is never in it) and the data, a consistent copy taken while the
desk serves: SQLite's online backup, or pg_dump's for PostgreSQL. The session key is not in it: a restored desk
makes a new one, and whoever was signed in signs in again."""

import csv
import datetime
import io
import json
import os
import pathlib
import sqlite3
import subprocess
import tarfile
import tempfile
from typing import Optional

import sqlalchemy as sa

from . import schema, state, store

FORMAT = "wren-desk-backup 1"
EXPORTED = {"customers": schema.customers, "orders": schema.orders, "machines": schema.machines,
            "licences": schema.licences, "audit": schema.audit}
NEVER_EXPORTED = {"key_hash"}  # an order key's hash is for the desk alone
# A spreadsheet runs a cell that starts with one of these as a formula ("=HYPERLINK(...)" as a customer's name from
# the shop): such a text is written with a "'" before it, which the spreadsheet shows as text.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def _inert(value):
    return "'" + value if isinstance(value, str) and value.startswith(FORMULA_STARTS) else value


def _pg_tool(arguments: list, url: str, files: tuple = ()) -> None:
    """Runs pg_dump or pg_restore on the database `url`: its password goes in PGPASSWORD, never on the command
    line, where every user of the machine could read it."""
    made = sa.engine.make_url(url)
    environment = dict(os.environ)
    if made.password is not None:
        environment["PGPASSWORD"] = made.password
    target = sa.engine.URL.create("postgresql", username=made.username, host=made.host, port=made.port,
                                  database=made.database, query=made.query).render_as_string(hide_password=False)
    subprocess.run([*arguments, f"--dbname={target}", *files], check=True, stdin=subprocess.DEVNULL,
                   capture_output=True, env=environment)


def _add(archive: tarfile.TarFile, name: str, data: bytes) -> None:
    member = tarfile.TarInfo(name)
    member.size, member.mode, member.mtime = len(data), 0o600, int(datetime.datetime.now().timestamp())
    archive.addfile(member, io.BytesIO(data))


def backup(folder: str, settings_file: Optional[str], file: str) -> None:
    conf = state.settings(folder, settings_file)
    url = conf["database"]
    engine = store.engine_for(url)
    revision = store.current_revision(engine)
    engine.dispose()
    with tempfile.TemporaryDirectory(prefix="wren-desk-backup-") as scratch:
        if url.startswith("sqlite"):
            data_name, data_path = "data.sqlite3", pathlib.Path(scratch) / "data.sqlite3"
            source = sqlite3.connect(sa.engine.make_url(url).database, timeout=30)
            target = sqlite3.connect(data_path)
            try:
                source.backup(target)  # a consistent copy page by page, while writers go on
            finally:
                target.close()
                source.close()
        else:
            data_name, data_path = "data.pgdump", pathlib.Path(scratch) / "data.pgdump"
            _pg_tool(["pg_dump", "--format=custom", "--no-owner", "--no-privileges", "--file", str(data_path)], url)
        manifest = {"format": FORMAT, "made": datetime.datetime.now(datetime.timezone.utc).isoformat(),
                    "database": "sqlite" if url.startswith("sqlite") else "postgresql", "revision": revision,
                    "public_key": conf["public_key"], "data": data_name,
                    # The state folder's own settings that are the desk's, not the machine's.
                    "settings": {name: conf[name] for name in ("limits", "proxies") if name in conf}}
        partial = pathlib.Path(file).with_name(pathlib.Path(file).name + ".partial")
        descriptor = os.open(partial, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(descriptor, "wb") as output, tarfile.open(fileobj=output, mode="w:gz") as archive:
            _add(archive, "manifest.json", json.dumps(manifest, indent=2).encode())
            _add(archive, state.KEY, (pathlib.Path(folder) / state.KEY).read_bytes())
            archive.add(data_path, data_name, filter=lambda member: _private(member))
            output.flush()
            os.fsync(output.fileno())
        os.replace(partial, file)  # a backup file is whole or not there


def _private(member: tarfile.TarInfo) -> tarfile.TarInfo:
    member.mode, member.uid, member.gid, member.uname, member.gname = 0o600, 0, 0, "", ""
    return member


def restore(file: str, folder: str, database: Optional[str], passphrase_file: Optional[str] = None) -> None:
    """Makes a desk in `folder` (new or empty) from a backup: SQLite in the folder, or the empty PostgreSQL
    database `database` for a backup of a PostgreSQL desk."""
    target = pathlib.Path(folder)
    if target.exists() and any(target.iterdir()):
        raise ValueError(f"{folder} is not empty: a desk is restored into an empty state folder")
    with tarfile.open(file, mode="r:gz") as archive:
        try:
            manifest = json.load(archive.extractfile("manifest.json"))
        except (KeyError, json.JSONDecodeError):
            raise ValueError(f"{file}: not a backup of a desk") from None
        if manifest.get("format") != FORMAT:
            raise ValueError(f"{file}: a backup of format {manifest.get('format')!r}; this desk reads {FORMAT!r}")
        if (manifest["database"] == "postgresql") != bool(database and database.startswith("postgresql")):
            raise ValueError(f"{file} is a backup of a {manifest['database']} desk: restore it into "
                             + ("--database postgresql://... (an empty database)" if manifest["database"] ==
                                "postgresql" else "SQLite (no --database)"))
        target.mkdir(parents=True, exist_ok=True, mode=0o700)
        key = archive.extractfile(state.KEY).read()
        data = archive.extractfile(manifest["data"]).read()
    (target / state.KEY).touch(mode=0o600)
    (target / state.KEY).write_bytes(key)
    if manifest["database"] == "sqlite":
        url = store.sqlite_url(target)
        path = target / "desk.sqlite3"
        path.touch(mode=0o600)
        path.write_bytes(data)
    else:
        url = database
        engine = store.engine_for(url)
        with engine.connect() as connection:
            if sa.inspect(connection).get_table_names():
                raise ValueError("the database is not empty: a desk is restored into an empty one")
        engine.dispose()
        with tempfile.NamedTemporaryFile(suffix=".pgdump") as dump:
            dump.write(data)
            dump.flush()
            _pg_tool(["pg_restore", "--no-owner", "--no-privileges", "--exit-on-error"], url, files=(dump.name,))
    conf = {"database": url, "passphrase_file": os.path.abspath(passphrase_file) if passphrase_file else None,
            "public_key": manifest["public_key"], **manifest.get("settings", {})}
    settings = target / state.SETTINGS
    settings.touch(mode=0o600)
    settings.write_text(json.dumps(conf, indent=2) + "\n", encoding="utf-8")
    engine = store.engine_for(url)
    store.migrate(engine)  # a backup of an older release is brought up to this one's tables
    with engine.begin() as connection:
        # Rate limits and failed logins are the moment's, not the business's: the restored desk starts afresh.
        connection.execute(schema.counters.delete())
    engine.dispose()


def _rows(desk, table) -> list:
    columns = [column for column in table.columns if column.name not in NEVER_EXPORTED]
    with desk.engine.connect() as connection:
        rows = connection.execute(sa.select(*columns).order_by(table.c.id)).all()
    return [{name: value.isoformat() if isinstance(value, (datetime.date, datetime.datetime)) else value
             for name, value in row._mapping.items()} for row in rows]


def export(desk, form: str, output: Optional[str]) -> None:
    """Every customer, order, machine, licence and audit entry: one JSON object of lists (to a file or standard
    output), or one CSV file a table in a folder."""
    tables = {name: _rows(desk, table) for name, table in EXPORTED.items()}
    if form == "json":
        _write_json(tables, output)
        return
    if not output:
        raise ValueError("--format csv writes one file a table: name a folder with --output")
    folder = pathlib.Path(output)
    folder.mkdir(parents=True, exist_ok=True)
    for name, table in EXPORTED.items():
        with open(folder / f"{name}.csv", "w", newline="", encoding="utf-8") as file:
            writer = csv.DictWriter(file, [c.name for c in table.columns if c.name not in NEVER_EXPORTED])
            writer.writeheader()
            writer.writerows({column: _inert(value) for column, value in row.items()} for row in tables[name])


def export_customer(desk, customer_id: int, output: Optional[str]) -> None:
    """Everything the desk keeps of one customer, as one JSON object: for a subject access request."""
    _write_json(desk.customer_export(customer_id), output)


def _write_json(value, output: Optional[str]) -> None:
    """`value` as JSON, to the file `output` or standard output."""
    text = json.dumps(value, indent=2, ensure_ascii=False) + "\n"
    if output:
        pathlib.Path(output).write_text(text, encoding="utf-8")
    else:
        print(text, end="")
