"""Staff accounts and API tokens through their life: adding, logging in (with the lock-out), sessions the desk can
end, new passwords, roles, disabling and enabling, and tokens listed and revoked. Every change is audited."""

import dataclasses
import datetime
import math
import secrets
from typing import Optional

import argon2
import sqlalchemy as sa

from . import schema
from .counters import Counters
from .errors import DeskError

ROLES = ("admin", "support")
# A client gets this many failed logins in a row at one name, then waits the lock-out before it may try that name
# again; other clients, the name's owner among them, are not held up.
FAILED_LOGINS_ALLOWED = 5
LOCK_OUT_SECONDS = 15 * 60
# Against a guess spread over many addresses: once a name had this many failed logins from anywhere within the
# lock-out, its password is checked at most once every THROTTLE_SECONDS, whoever asks.
FAILED_LOGINS_BEFORE_THROTTLE = 10
THROTTLE_SECONDS = 5
_HASHER = argon2.PasswordHasher()  # Argon2id with the library's defaults
# Checked when a name is unknown, so that a wrong name costs what a wrong password costs.
_UNKNOWN = _HASHER.hash(secrets.token_urlsafe(16))


@dataclasses.dataclass(frozen=True)
class StaffMember:
    id: int
    name: str
    role: str
    generation: int = 0  # the session generation a session of this member must carry

    @property
    def who(self) -> str:
        return f"staff:{self.name}"


def _member(row) -> StaffMember:
    return StaffMember(row.id, row.name, row.role, row.session_generation)


def _failures_of(name: str, which: str = "") -> str:
    """The key of a name's counter `which` (failures "from ADDRESS", failures of "all", the throttle's "turn");
    with none, the prefix of them all. A name never holds a line break (it is printable), so no name's keys begin
    with another's prefix."""
    return f"failed-login:{name[:150]}\n{which[:70]}"


class Accounts:
    """Mixed into the desk: needs its engine, clock and audit."""

    def _login_counters(self) -> Counters:
        # The desk's clock, so that a lock-out ends when the desk's time says it does.
        return Counters(self.engine, clock=lambda: self._now().replace(tzinfo=datetime.timezone.utc).timestamp())

    # --- accounts

    def add_staff(self, name: str, role: str, who: str = "desk") -> str:
        """A staff account; its first password, shown this once (only its Argon2id hash is kept)."""
        if not name or len(name) > 100 or not name.isprintable() or name != name.strip():
            raise DeskError(400, "a staff name has 1 to 100 printable characters, no spaces at its ends")
        if role not in ROLES:
            raise DeskError(400, "a staff role is admin or support")
        password = secrets.token_urlsafe(15)
        with self.engine.begin() as connection:
            if connection.execute(sa.select(schema.staff.c.id).where(schema.staff.c.name == name)).first():
                raise DeskError(409, f"there is a staff member named {name!r} already")
            staff_id = connection.execute(schema.staff.insert().values(
                name=name, password_hash=_HASHER.hash(password), role=role)).inserted_primary_key[0]
            self._audit(connection, who, "staff added", f"staff {staff_id}", None, {"name": name, "role": role})
        return password

    def staff_list(self) -> list:
        with self.engine.connect() as connection:
            return connection.execute(sa.select(schema.staff.c.id, schema.staff.c.name, schema.staff.c.role,
                                                schema.staff.c.disabled_at).order_by(schema.staff.c.name)).all()

    def _account(self, connection, name: str):
        """The staff row of `name`, locked until the transaction ends."""
        row = self._locked(connection, sa.select(schema.staff).where(schema.staff.c.name == name))
        if row is None:
            raise DeskError(404, f"there is no staff member named {name!r}")
        return row

    def _enabled_admins(self, connection) -> list:
        """The ids of the enabled admins, locked in one order until the transaction ends, so that two admins who
        disable or demote each other at once are decided one after the other."""
        query = sa.select(schema.staff.c.id).where(schema.staff.c.role == "admin",
                                                   schema.staff.c.disabled_at.is_(None)).order_by(schema.staff.c.id)
        return connection.execute(query.with_for_update() if self._locks_rows else query).scalars().all()

    @staticmethod
    def _keep_an_admin(admins: list, member, what: str) -> None:
        if member.role == "admin" and member.disabled_at is None and set(admins) <= {member.id}:
            raise DeskError(409, f"{member.name!r} is the last enabled admin: make another staff member admin "
                                 f"before you {what} them")

    def _end_sessions(self, connection, staff_id: int) -> int:
        """Ends every session of a staff member; the generation a new session of theirs carries."""
        column = schema.staff.c.session_generation
        connection.execute(schema.staff.update().where(schema.staff.c.id == staff_id).values({column: column + 1}))
        return connection.execute(sa.select(column).where(schema.staff.c.id == staff_id)).scalar_one()

    def set_role(self, name: str, role: str, who: str) -> None:
        """Another role for a staff member; their sessions end, so the new role meets them at their next login."""
        if role not in ROLES:
            raise DeskError(400, "a staff role is admin or support")
        with self.engine.begin() as connection:
            admins = self._enabled_admins(connection)
            member = self._account(connection, name)
            if member.role == role:
                raise DeskError(409, f"{name!r} is {role} already")
            self._keep_an_admin(admins, member, "demote")
            connection.execute(schema.staff.update().where(schema.staff.c.id == member.id).values(role=role))
            self._end_sessions(connection, member.id)
            self._audit(connection, who, "role changed", f"staff {member.id}", {"role": member.role}, {"role": role})

    def disable_staff(self, name: str, who: str) -> None:
        """A staff member who may no longer log in (one who left): every session of theirs ends at once. The
        account and everything audited under its name stay."""
        with self.engine.begin() as connection:
            admins = self._enabled_admins(connection)
            member = self._account(connection, name)
            if member.disabled_at is not None:
                raise DeskError(409, f"{name!r} is disabled already")
            self._keep_an_admin(admins, member, "disable")
            connection.execute(schema.staff.update().where(schema.staff.c.id == member.id)
                               .values(disabled_at=self._now()))
            self._end_sessions(connection, member.id)
            self._audit(connection, who, "staff disabled", f"staff {member.id}", {"disabled": False},
                        {"disabled": True})

    def enable_staff(self, name: str, who: str) -> None:
        with self.engine.begin() as connection:
            member = self._account(connection, name)
            if member.disabled_at is None:
                raise DeskError(409, f"{name!r} is enabled already")
            connection.execute(schema.staff.update().where(schema.staff.c.id == member.id).values(disabled_at=None))
            self._audit(connection, who, "staff enabled", f"staff {member.id}", {"disabled": True},
                        {"disabled": False})

    # --- passwords, logins and sessions

    def set_password(self, staff_id: int, password: str, who: str) -> int:
        """A new password; every session of the member ends. The generation a session of theirs carries from now,
        so that the session that changed it may go on."""
        if not 12 <= len(password) <= 200:
            raise DeskError(400, "a password has 12 to 200 characters")
        with self.engine.begin() as connection:
            connection.execute(schema.staff.update().where(schema.staff.c.id == staff_id)
                               .values(password_hash=_HASHER.hash(password)))
            generation = self._end_sessions(connection, staff_id)
            self._audit(connection, who, "password changed", f"staff {staff_id}", None, None)
        return generation

    def reset_password(self, name: str, who: str) -> str:
        """A new random password for a staff member who lost theirs, shown this once; their failed logins from
        every address forgotten."""
        with self.engine.connect() as connection:
            staff_id = connection.execute(sa.select(schema.staff.c.id).where(schema.staff.c.name == name)).scalar()
        if staff_id is None:
            raise DeskError(404, f"there is no staff member named {name!r}")
        password = secrets.token_urlsafe(15)
        self.set_password(staff_id, password, who)
        self._login_counters().clear_all(_failures_of(name))
        return password

    def signed_in_member(self, staff_id: int, generation: int) -> Optional[StaffMember]:
        """The staff member of a session, while their account is enabled and the session carries their current
        generation; None for a session that ended."""
        with self.engine.connect() as connection:
            row = connection.execute(sa.select(schema.staff).where(schema.staff.c.id == staff_id)).first()
        if row is None or row.disabled_at is not None or row.session_generation != generation:
            return None
        return _member(row)

    def log_out(self, member: StaffMember) -> None:
        """Ends every session of `member`, on every browser (a copied cookie too)."""
        with self.engine.begin() as connection:
            self._end_sessions(connection, member.id)
            self._audit(connection, member.who, "logged out", f"staff {member.id}", None, None)

    def log_in(self, name: str, password: str, address: str = "") -> StaffMember:
        """The enabled staff member with this name and password. A client's FAILED_LOGINS_ALLOWED failures in a row
        at a name lock that client (by `address`) out of that name for LOCK_OUT_SECONDS, whether the name exists or
        not, so that the lock-out tells nobody which names do; the name's owner, elsewhere, still logs in. Past
        FAILED_LOGINS_BEFORE_THROTTLE failures of a name from anywhere, its password is checked once every
        THROTTLE_SECONDS at most. Each lock is audited."""
        counters = self._login_counters()
        mine, everyone = _failures_of(name, f"from {address}"), _failures_of(name, "all")
        if counters.count(mine) >= FAILED_LOGINS_ALLOWED:
            left = max(1, math.ceil(counters.seconds_left(mine)))
            raise DeskError(429, f"too many failed logins for this name from this address: try again in "
                                 f"{max(1, round(left / 60))} minutes", retry_after=left)
        if counters.count(everyone) >= FAILED_LOGINS_BEFORE_THROTTLE:
            turn = _failures_of(name, "turn")
            if counters.add(turn, THROTTLE_SECONDS) > 1:
                seconds = max(1, math.ceil(counters.seconds_left(turn)))
                raise DeskError(429, "too many failed logins for this name just now: try again in "
                                     f"{seconds} seconds", retry_after=seconds)
        with self.engine.connect() as connection:
            row = connection.execute(sa.select(schema.staff).where(schema.staff.c.name == name)).first()
        try:
            _HASHER.verify(row.password_hash if row is not None else _UNKNOWN, password)
            if row is None or row.disabled_at is not None:
                raise argon2.exceptions.VerifyMismatchError()
        except (argon2.exceptions.VerificationError, argon2.exceptions.InvalidHash):
            self._failed_login(counters, name, address, mine, everyone)
            raise DeskError(401, "the name or the password is wrong") from None
        counters.clear(mine)
        if _HASHER.check_needs_rehash(row.password_hash):
            with self.engine.begin() as connection:
                connection.execute(schema.staff.update().where(schema.staff.c.id == row.id)
                                   .values(password_hash=_HASHER.hash(password)))
        return _member(row)

    def _failed_login(self, counters: Counters, name: str, address: str, mine: str, everyone: str) -> None:
        own, all_of_them = counters.add(mine, LOCK_OUT_SECONDS), counters.add(everyone, LOCK_OUT_SECONDS)
        subject = f"staff name {name!r}"[:100]
        with self.engine.begin() as connection:
            self._audit(connection, "anonymous", "login failed", subject, None, {"address": address})
            if own == FAILED_LOGINS_ALLOWED:
                self._audit(connection, "anonymous", "login locked", subject, None,
                            {"address": address, "seconds": LOCK_OUT_SECONDS})
            if all_of_them == FAILED_LOGINS_BEFORE_THROTTLE:
                self._audit(connection, "anonymous", "login throttled", subject, None,
                            {"failures": all_of_them, "seconds": THROTTLE_SECONDS})

    # --- API tokens

    def live_token(self, token: str):
        """The id and scope of an API token the desk gave and nobody revoked, or None."""
        from .desk import key_hash
        with self.engine.connect() as connection:
            return connection.execute(sa.select(schema.api_tokens.c.id, schema.api_tokens.c.scope).where(
                schema.api_tokens.c.token_hash == key_hash(token), schema.api_tokens.c.revoked_at.is_(None))).first()

    def token_list(self) -> list:
        with self.engine.connect() as connection:
            return connection.execute(sa.select(schema.api_tokens.c.id, schema.api_tokens.c.scope,
                                                schema.api_tokens.c.created, schema.api_tokens.c.revoked_at)
                                      .order_by(schema.api_tokens.c.id)).all()

    def revoke_token(self, token_id: int, who: str) -> None:
        """A token refused from now on, by every worker at its next request."""
        with self.engine.begin() as connection:
            token = self._locked(connection, sa.select(schema.api_tokens).where(schema.api_tokens.c.id == token_id))
            if token is None:
                raise DeskError(404, f"there is no token {token_id}")
            if token.revoked_at is not None:
                raise DeskError(409, f"token {token_id} was revoked already")
            connection.execute(schema.api_tokens.update().where(schema.api_tokens.c.id == token_id)
                               .values(revoked_at=self._now()))
            self._audit(connection, who, "token revoked", f"token {token_id}", {"scope": token.scope}, None)
