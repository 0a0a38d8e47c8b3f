"""Counts in the desk's database, shared by every worker of every desk on it: the storage of the web service's rate
limits (Flask-Limiter, through the `limits` package's storage interface) and of failed logins. A count lives until
its window ends; the first hit after that starts a new window."""

import time

import sqlalchemy as sa
from limits.storage import Storage

from . import schema


class Counters:
    def __init__(self, engine, clock=time.time):
        self.engine = engine
        self._clock = clock

    # One statement, so that a hit is one write whatever else counts the same key at once: a new window when the
    # key has none or its window ended, else one more hit in it.
    _ADD = sa.text(
        "INSERT INTO counters (key, hits, expires_at) VALUES (:key, :amount, :expires) "
        "ON CONFLICT (key) DO UPDATE SET "
        "hits = CASE WHEN counters.expires_at <= :now THEN :amount ELSE counters.hits + :amount END, "
        "expires_at = CASE WHEN counters.expires_at <= :now OR :elastic THEN :expires "
        "ELSE counters.expires_at END "
        "RETURNING hits")

    def add(self, key: str, expiry: float, amount: int = 1, elastic: bool = False) -> int:
        """Counts `amount` more hits of `key` in its window (`expiry` seconds from the window's first hit; from
        this hit when `elastic`), and returns the window's count."""
        now = self._clock()
        with self.engine.begin() as connection:
            return connection.execute(self._ADD, {"key": key, "amount": amount, "expires": now + expiry, "now": now,
                                                  "elastic": bool(elastic)}).scalar_one()

    def count(self, key: str) -> int:
        with self.engine.connect() as connection:
            row = connection.execute(sa.select(schema.counters).where(schema.counters.c.key == key)).first()
        return row.hits if row is not None and row.expires_at > self._clock() else 0

    def window_end(self, key: str) -> float:
        with self.engine.connect() as connection:
            end = connection.execute(sa.select(schema.counters.c.expires_at)
                                     .where(schema.counters.c.key == key)).scalar()
        return end if end is not None and end > self._clock() else self._clock()

    def seconds_left(self, key: str) -> float:
        """How long the window of `key` still runs."""
        return self.window_end(key) - self._clock()

    def clear(self, key: str) -> None:
        with self.engine.begin() as connection:
            connection.execute(schema.counters.delete().where(schema.counters.c.key == key))

    def clear_all(self, prefix: str = "") -> int:
        with self.engine.begin() as connection:
            return connection.execute(schema.counters.delete()
                                      .where(schema.counters.c.key.startswith(prefix, autoescape=True))).rowcount


class DatabaseStorage(Storage):
    """Flask-Limiter's storage in the desk's database ("wrendesk://", with the engine as the option `engine`)."""

    STORAGE_SCHEME = ["wrendesk"]
    PREFIX = "limit:"

    def __init__(self, uri=None, engine=None, **options):
        super().__init__(uri, **options)
        self._counters = Counters(engine)

    def incr(self, key, expiry, elastic_expiry=False, amount=1):
        return self._counters.add(self.PREFIX + key, expiry, amount, elastic_expiry)

    def get(self, key):
        return self._counters.count(self.PREFIX + key)

    def get_expiry(self, key):
        return self._counters.window_end(self.PREFIX + key)

    def check(self):
        try:
            with self._counters.engine.connect() as connection:
                connection.execute(sa.text("SELECT 1"))
            return True
        except sa.exc.SQLAlchemyError:
            return False

    def reset(self):
        return self._counters.clear_all(self.PREFIX)

    def clear(self, key):
        self._counters.clear(self.PREFIX + key)
