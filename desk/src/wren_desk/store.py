"""The desk's database: SQLite in the state folder by default (WAL, every commit synced, foreign keys, a busy
timeout, and writers that take the lock when they begin, so that two requests never both count the last seat
free), or PostgreSQL by URL."""

import pathlib

import sqlalchemy as sa
from alembic import command
from alembic.config import Config

MIGRATIONS = pathlib.Path(__file__).resolve().parent / "migrations"


def sqlite_url(state):
    return f"sqlite:///{pathlib.Path(state).resolve() / 'desk.sqlite3'}"


def engine_for(url):
    """An engine for `url` with the desk's settings for that database. Its errors never hold a statement's
    parameters (a password's hash, a licence, a code), since errors reach the log."""
    if url.startswith("sqlite"):
        # Connections are kept (SQLAlchemy 1.4 would open one a transaction for a file), each used by one thread
        # at a time.
        engine = sa.create_engine(url, future=True, poolclass=sa.pool.QueuePool, pool_size=8, max_overflow=16,
                                  hide_parameters=True,
                                  connect_args={"timeout": 30, "isolation_level": None, "check_same_thread": False})

        @sa.event.listens_for(engine, "connect")
        def _settings(connection, _record):
            cursor = connection.cursor()
            cursor.execute("PRAGMA journal_mode=WAL")
            # Every commit on the disk before it is answered, whatever the SQLite build's default (in WAL mode
            # NORMAL would lose the last commits at a power cut: a licence handed out and then forgotten).
            cursor.execute("PRAGMA synchronous=FULL")
            cursor.execute("PRAGMA foreign_keys=ON")
            cursor.execute("PRAGMA busy_timeout=30000")
            cursor.close()

        @sa.event.listens_for(engine, "begin")
        def _begin(connection):
            # The write lock from the start: a transaction that reads the seats and then claims one is never
            # overtaken by another between the two.
            connection.exec_driver_sql("BEGIN IMMEDIATE")

        return engine
    return sa.create_engine(url, future=True, pool_pre_ping=True, hide_parameters=True)


# Held while a desk migrates a PostgreSQL database, so that desks starting together on one database migrate it one
# after the other (SQLite's write lock does the same there).
MIGRATION_LOCK = 0x5752454E  # "WREN"


def migrate(engine, revision="head"):
    """Brings the database to `revision` with the desk's Alembic migrations."""
    config = Config()
    config.set_main_option("script_location", str(MIGRATIONS))
    with engine.connect() as connection:
        if engine.dialect.name == "postgresql":
            connection.exec_driver_sql(f"SELECT pg_advisory_lock({MIGRATION_LOCK})")
            connection.commit()
        try:
            config.attributes["connection"] = connection
            command.upgrade(config, revision)
            if connection.in_transaction():
                connection.commit()
        finally:
            if engine.dialect.name == "postgresql":
                connection.exec_driver_sql(f"SELECT pg_advisory_unlock({MIGRATION_LOCK})")
                connection.commit()


def head_revision():
    from alembic.script import ScriptDirectory
    config = Config()
    config.set_main_option("script_location", str(MIGRATIONS))
    return ScriptDirectory.from_config(config).get_current_head()


def current_revision(engine):
    from alembic.runtime.migration import MigrationContext
    with engine.connect() as connection:
        return MigrationContext.configure(connection).get_current_revision()
