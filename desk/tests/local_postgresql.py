"""A PostgreSQL 15 of the caller's own: a cluster in a scratch folder, listening on loopback alone on a free port,
run as the postgres user when the caller is root (PostgreSQL refuses root), stopped and removed at the end. For the
desk's tests and its benchmark."""

import contextlib
import os
import pathlib
import pwd
import shutil
import socket
import subprocess
import tempfile
import uuid

import sqlalchemy as sa

BINARIES = pathlib.Path("/usr/lib/postgresql/15/bin")


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def installed() -> bool:
    return (BINARIES / "initdb").exists()


@contextlib.contextmanager
def local_postgresql(settings=()):
    """The server's URL (without a database), while the block runs. `settings`: more -c NAME=VALUE options."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="wren-desk-postgresql-"))
    as_user = []
    if os.geteuid() == 0:
        account = pwd.getpwnam("postgres")
        os.chown(folder, account.pw_uid, account.pw_gid)
        as_user = ["runuser", "-u", "postgres", "--"]
    data, port = folder / "data", free_loopback_port()
    subprocess.run(as_user + [str(BINARIES / "initdb"), "-D", str(data), "-U", "wren", "--auth=trust",
                              "--no-sync", "-E", "UTF8"], check=True, capture_output=True)
    options = f"-c listen_addresses=127.0.0.1 -p {port} -k {folder} -c fsync=off " + " ".join(
        f"-c {setting}" for setting in settings)
    # -w: pg_ctl returns once the server takes connections.
    subprocess.run(as_user + [str(BINARIES / "pg_ctl"), "-D", str(data), "-l", str(folder / "log"), "-w", "-o",
                              options, "start"], check=True, capture_output=True)
    try:
        yield f"postgresql+psycopg2://wren@127.0.0.1:{port}"
    finally:
        subprocess.run(as_user + [str(BINARIES / "pg_ctl"), "-D", str(data), "-m", "fast", "-w", "stop"],
                       capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def new_database(server: str, prefix: str = "desk"):
    """The URL of a new, empty database on `server` while the block runs; dropped after it."""
    name = f"{prefix}_{uuid.uuid4().hex}"
    admin = sa.create_engine(f"{server}/postgres", isolation_level="AUTOCOMMIT", future=True)
    with admin.connect() as connection:
        connection.exec_driver_sql(f"CREATE DATABASE {name}")
    try:
        yield f"{server}/{name}"
    finally:
        with admin.connect() as connection:
            connection.exec_driver_sql(f"DROP DATABASE {name} WITH (FORCE)")
        admin.dispose()
