"""Which machine holds which seat: the one path that every activation, staff licence, approval, renewal,
retirement and reissue takes. Each runs in one transaction that first locks its order's row (on PostgreSQL; on
SQLite every writer holds the database's write lock from its start), so that two requests on one order are decided
one after the other, and each machine found or made by the same rule chain: the active machine of the order that
the code matches under the order's tolerance, else a free seat, else what the caller allows when the order is
full (a transfer, a request for staff, a seat more, a refusal)."""

import dataclasses
import datetime
from typing import Callable, Iterable, Optional

import sqlalchemy as sa

import wren

from . import schema
from .errors import DeskError
from .features import licence_features, order_features
from .keys import key_hash

TRANSFER_WINDOW = datetime.timedelta(days=365)
# Where a Linux machine's code of Wren 1.x differs from its code of today: 1.x read the language and the zone from
# the session's environment. A product sends both codes, and the desk moves the machine to today's.
LEGACY_PIECES = frozenset({wren.Piece.LANGUAGE, wren.Piece.TIME_ZONE})
# Why a machine was retired, where the retirement counts against the order's transfers.
TRANSFERRED = "transferred"
RELEASED = "released by the customer"
ORDER_ENDED = "the order ended"
SEAT_MOVES = (TRANSFERRED, RELEASED)
# What a waiting request asks staff for.
ACTIVATION, RELEASE = "activation", "release"
DEFAULT_SUPPORT_CONTACT = "the vendor's support"


@dataclasses.dataclass(frozen=True)
class Activation:
    """What a request for a seat came to. `outcome`: "activated", "reissued", "transferred", "renewed", "queued"
    (no machine, no licence: `request` waits for staff, and `reason` says why), for an approval that found
    no free seat, "seat added", or, for a release, "released" (`machine` no longer holds its seat, `seats_free`
    of the order are free) and, for the approval of a release whose machine holds no seat any more, "no seat
    held"."""
    outcome: str
    machine: Optional[int]
    licence: Optional[str] = None
    reason: str = ""
    request: Optional[int] = None
    # For a transfer, the machine that no longer holds a seat: {"id", "code", "last_seen"}.
    retired: Optional[dict] = None
    seats_free: Optional[int] = None


def pieces_of(text: Optional[str]) -> frozenset:
    return frozenset(wren.Piece(piece) for piece in (text or "").split(",") if piece)


@dataclasses.dataclass(frozen=True)
class _Claim:
    """An order locked for one decision, with what every rule reads of it."""
    order: object
    product: object
    tolerated: frozenset
    licensee: str  # the order's customer's name, or ""


class SeatRules:
    """Mixed into the desk: needs its engine, clock, signing key and audit."""

    support_contact = DEFAULT_SUPPORT_CONTACT

    # --- what customers ask for

    def activate(self, order_key: str, code: str, repair: bool = False,
                 legacy_code: Optional[str] = None) -> Activation:
        """A licence for the machine whose code was pasted, by the rules: the same machine again (reissued), a free
        seat (activated), a transfer left this year from an active machine with the same processor (transferred:
        the same computer with another disk, network or language), else a request for staff (queued, once for a
        machine: its code sent again while it waits answers with the same request). `legacy_code`, the code Wren
        1.x gives on this machine, which a product sends beside the machine's: where it is an active machine's
        code, that machine is the one, moved to `code` (reissued; no seat used, no transfer counted)."""
        pasted = self._read_code(code, repair)
        legacy = self._legacy_code(legacy_code, pasted)
        now = self._now()
        with self.engine.begin() as connection:
            claim = self._claim_by_key(connection, order_key, now)
            if legacy is not None:
                machine = connection.execute(sa.select(schema.machines).where(
                    self._of_order(claim.order.id), schema.machines.c.code == legacy)
                    .order_by(schema.machines.c.id)).first()
                if machine is not None:
                    return self._upgrade_machine(connection, claim, machine, pasted, now, "reissued")
            return self._seat_for(connection, claim, pasted, now, "customer", self._transfer_or_queue)

    def renew(self, licence: str, code: str, legacy_code: Optional[str] = None) -> Activation:
        """A fresh licence for the machine a licence of this desk was issued to, while its order holds and the
        machine holds a seat: the active machine of the order that the licence's code (or the machine's code as
        it is now) matches under the order's tolerance, as an activation finds it. A machine moved away (none
        matches) stops renewing. A licence for `legacy_code`, this machine's code of Wren 1.x, renews for `code`,
        and the machine moves to it."""
        pasted = self._read_code(code, repair=False)
        legacy = self._legacy_code(legacy_code, pasted)
        if not isinstance(licence, str) or len(licence) > 64 * 1024:
            raise DeskError(400, "licence: a licence is a text of at most 64 KiB")
        now = self._now()
        at = now.replace(tzinfo=datetime.timezone.utc)
        check = wren.check_licence(licence, self.public_key, code=pasted, at=at)
        if legacy is not None and check.verdict is wren.Verdict.OTHER_MACHINE:
            upgraded = wren.check_licence(licence, self.public_key, code=legacy, at=at)
            check = upgraded if upgraded.verdict in (wren.Verdict.HOLDS, wren.Verdict.EXPIRED) else check
        if check.verdict is wren.Verdict.NOT_A_LICENCE:
            raise DeskError(422, f"the text is not a licence: {check.reason}")
        if check.verdict is wren.Verdict.CLOCK_BEHIND:
            # This desk's key signed the licence on a later day: the desk's clock is wrong, not the customer.
            raise DeskError(503, f"the desk's clock ({now:%Y-%m-%d %H:%M} UTC) is behind this licence, which was "
                                 f"issued on {check.licence.issued.isoformat()}: nothing was renewed; try again "
                                 "once the desk's clock is set", clock_behind=True)
        if check.verdict is wren.Verdict.OTHER_MACHINE:
            changes = wren.match(check.licence.code, pasted, tolerate=check.licence.tolerated).changes
            hints = "; ".join(change.hint for change in changes if change.differs and not change.tolerated)
            raise DeskError(403, f"the licence is for another machine ({hints}): activate this machine with the "
                                 f"order key instead, or ask {self.support_contact}")
        if check.verdict not in (wren.Verdict.HOLDS, wren.Verdict.EXPIRED):
            raise DeskError(403, f"the licence cannot be renewed: {check.reason}; ask {self.support_contact}")
        with self.engine.begin() as connection:
            claim = self._claim(connection, schema.orders.c.number == (check.licence.fields.get("order") or ""),
                                "the licence names no order of this desk: activate the machine with the order "
                                f"key instead, or ask {self.support_contact}", status=403)
            self._refuse_ended(claim.order, now)
            machine = (self._matching_machine(connection, claim, check.licence.code)
                       or self._matching_machine(connection, claim, pasted))
            if machine is None:
                # Why it was retired is for staff (a refund, a ticket): the customer gets the desk's own words.
                raise DeskError(403, "this machine no longer holds a seat of the order; ask "
                                     f"{self.support_contact}")
            if legacy is not None and check.licence.code == legacy:
                return self._upgrade_machine(connection, claim, machine, pasted, now, "renewed")
            return self._renew_machine(connection, claim, machine, pasted, now, "customer", "renewed")

    def release(self, order_key: str, code: str, repair: bool = False) -> Activation:
        """The customer frees the seat of a machine of the order (one they no longer use), by its code: it is
        retired, as released by the customer. A release is a move of a seat, so it counts against the order's
        transfers of the last 12 months; with none left the release waits for staff (queued, once for a machine)."""
        pasted = self._read_code(code, repair)
        now = self._now()
        with self.engine.begin() as connection:
            claim = self._claim_by_key(connection, order_key, now)
            machine = self._matching_machine(connection, claim, pasted)
            if machine is None:
                raise DeskError(404, f"this code holds no seat of order {claim.order.number}, so there is nothing to "
                                     "release: paste the code of a machine that has the licence (its program shows "
                                     f"it), or ask {self.support_contact}")
            if self._moves_left(connection, claim.order, now) == 0:
                return self._queue(connection, claim, pasted, now, "customer", RELEASE,
                                   f"order {claim.order.number} has no transfer left this year, and a release is "
                                   "one: the request to release this machine waits for staff")
            return self._release(connection, claim, machine, RELEASED, "customer")

    # --- what staff do

    def issue_for(self, number: str, code: str, who: str) -> Activation:
        """A licence for a machine staff add to an order by its code (a customer who mailed it in), on a free seat;
        a machine of the order that the code matches gets a fresh licence instead. The code's damage is refused
        as on the customers' page: staff paste the repaired code they confirmed."""
        pasted = self._read_code(code, repair=False)

        def refuse(connection, claim, code, now, who):
            raise DeskError(409, f"every seat of order {number} is taken ({claim.order.seats}): add a seat, or "
                                 "retire a machine, first")

        now = self._now()
        with self.engine.begin() as connection:
            claim = self._claim(connection, schema.orders.c.number == number, f"there is no order {number}")
            return self._seat_for(connection, claim, pasted, now, who, refuse)

    def approve(self, request_id: int, who: str) -> Activation:
        """Grants a waiting request. An activation: a machine of the order that its code matches gets a fresh
        licence (no seat added); else a free seat, if one was freed since, takes it; else the order gets one seat
        more. A release: the machine its code matches is retired, if it still holds a seat."""
        now = self._now()
        with self.engine.begin() as connection:
            claim, request = self._claim_of_request(connection, request_id)
            if request.kind == RELEASE:
                machine = self._matching_machine(connection, claim, request.code)
                granted = self._release(connection, claim, machine, RELEASED, who) if machine is not None else \
                    Activation("no seat held", None, seats_free=self._seats_free(connection, claim.order))
            else:
                granted = self._seat_for(connection, claim, request.code, now, who, self._add_seat)
            self._decide(connection, request, "approved", None, who, now)
            self._tell(connection, "request.approved", claim.order,
                       {"request": request.id, "outcome": granted.outcome,
                        "machine": {"id": granted.machine, "code": request.code}}, licence=granted.licence)
            return granted

    def change_order(self, number: str, who: str, seats: Optional[int] = None,
                     expires: Optional[datetime.date] = None, features: Optional[Iterable[str]] = None,
                     transfers: Optional[int] = None) -> None:
        """More (or fewer) seats, another last day, transfers a year, or another set of the product's features (the
        next licence, renewal or reissue carries it). All at once, or none."""
        with self.engine.begin() as connection:
            claim = self._claim(connection, schema.orders.c.number == number, f"there is no order {number}")
            order = claim.order
            changes = {}
            if seats is not None:
                if not 1 <= seats <= 100000:
                    raise DeskError(400, "an order has 1 to 100000 seats")
                active = self._seats_taken(connection, order)
                if seats < active:
                    raise DeskError(409, f"order {number} has {active} active machines: release or retire "
                                         f"{active - seats} of them before it has {seats} seats")
                changes["seats"] = seats
            if transfers is not None:
                if not 0 <= transfers <= 1000:
                    raise DeskError(400, "an order allows 0 to 1000 transfers a year")
                changes["transfers_per_year"] = transfers
            if expires is not None:
                changes["expires"] = expires
            if features is not None:
                changes["features"] = order_features(claim.product, features)
            if not changes:
                raise DeskError(400, "nothing to change")
            connection.execute(schema.orders.update().where(schema.orders.c.id == order.id).values(**changes))
            before = {name: str(getattr(order, name)) for name in changes}
            after = {name: str(value) for name, value in changes.items()}
            self._audit(connection, who, "order changed", f"order {number}", before, after)
            self._tell(connection, "order.changed", order, {"changes": after})

    def end_order(self, number: str, reason: str, who: str) -> int:
        """Ends an order (a refund, a charge-back): its machines are retired, its waiting requests denied, and
        every path refuses it from now on. Licences handed out run to their own last day: an offline licence cannot
        be called back. `reason` is staff's, kept in the audit, never shown to the customer. How many machines
        were retired."""
        reason = (reason or "").strip()
        if not reason or len(reason) > 500:
            raise DeskError(400, "reason: why the order ends, in at most 500 characters")
        now = self._now()
        with self.engine.begin() as connection:
            claim = self._claim(connection, schema.orders.c.number == number, f"there is no order {number}",
                                ended_too=True)
            if claim.order.ended_at is not None:
                raise DeskError(409, f"order {number} ended already, on {claim.order.ended_at:%Y-%m-%d}")
            active = connection.execute(sa.select(schema.machines).where(self._of_order(claim.order.id))).all()
            for machine in active:
                self._retire(connection, machine, ORDER_ENDED, who)
            for request in connection.execute(sa.select(schema.requests).where(
                    schema.requests.c.order_id == claim.order.id, schema.requests.c.status == "waiting")).all():
                self._decide(connection, request, "denied", ORDER_ENDED, who, now)
            connection.execute(schema.orders.update().where(schema.orders.c.id == claim.order.id)
                               .values(ended_at=now, ended_reason=reason))
            self._audit(connection, who, "order ended", f"order {number}", {"state": "active"},
                        {"state": "ended", "reason": reason, "machines retired": len(active)})
            self._tell(connection, "order.ended", claim.order, {"machines_retired": [
                {"id": machine.id, "code": machine.code} for machine in active]})
            return len(active)

    def retire(self, machine_id: int, why: str, who: str) -> None:
        why = (why or "").strip()
        if not why or len(why) > 200:
            raise DeskError(400, "a retirement gives its reason, in at most 200 characters")
        with self.engine.begin() as connection:
            claim, machine = self._claim_of_machine(connection, machine_id)
            self._retire(connection, machine, why, who, order=claim.order)

    def reissue(self, machine_id: int, who: str) -> str:
        """A fresh licence for an active machine (after the order's last day or tolerance changed, say)."""
        with self.engine.begin() as connection:
            claim, machine = self._claim_of_machine(connection, machine_id)
            licence = self._issue(connection, claim, machine.id, machine.code, self._now(), who=who)
            self._tell_outcome(connection, claim.order, Activation("reissued", machine.id, licence), machine.code)
            return licence

    # --- when the order is full

    def _transfer_or_queue(self, connection, claim: _Claim, code: str, now, who: str) -> Activation:
        order = claim.order
        # Only the same computer moves its seat by itself: a code with another processor is another machine,
        # which staff decide on when no seat is free.
        same_processor = connection.execute(sa.select(schema.machines).where(
            self._of_order(order.id), schema.machines.c.processor == schema.pieces_columns(code)["processor"])).all() \
            if self._moves_left(connection, order, now) > 0 else []
        if same_processor:
            # The machine the new one most likely replaces: the most pieces alike, then the last seen.
            closest = max(same_processor, key=lambda m: (-len(wren.compare(m.code, code)), m.last_seen, m.id))
            self._retire(connection, closest, TRANSFERRED, who)
            moved = self._new_seat(connection, claim, code, now, who, "transferred", replaces=closest.id)
            return dataclasses.replace(moved, retired={"id": closest.id, "code": closest.code,
                                                       "last_seen": closest.last_seen})
        return self._queue(connection, claim, code, now, who, ACTIVATION,
                           f"every seat of order {order.number} is taken ({order.seats}) and no machine of the "
                           "order can move its seat to this one (a transfer is for the same computer, with its "
                           "processor, while the order has one left this year): the request waits for staff")

    def _queue(self, connection, claim: _Claim, code: str, now, who: str, kind: str, why: str) -> Activation:
        """A request for staff, once for a machine and kind: sent again while it waits, it answers with the same."""
        waiting = self._waiting_request_of(connection, claim, code, kind)
        if waiting is not None:
            return Activation("queued", None, None, f"a request for this machine waits for staff already (request "
                                                    f"{waiting.id}): staff decide on it", request=waiting.id)
        request_id = connection.execute(schema.requests.insert().values(
            order_id=claim.order.id, code=code, created=now, status="waiting", kind=kind)).inserted_primary_key[0]
        self._audit(connection, who, "request queued", f"request {request_id}", None, {"code": code, "kind": kind})
        queued = Activation("queued", None, None, why, request=request_id)
        self._tell_outcome(connection, claim.order, queued, code)
        return queued

    def _release(self, connection, claim: _Claim, machine, why: str, who: str) -> Activation:
        self._retire(connection, machine, why, who)
        released = Activation("released", machine.id, seats_free=self._seats_free(connection, claim.order))
        self._tell(connection, "machine.released", claim.order, {"machine": {"id": machine.id, "code": machine.code},
                                                                  "seats_free": released.seats_free})
        return released

    def _moves_left(self, connection, order, now) -> int:
        """How many of the order's transfers of the last 12 months are left."""
        moved = connection.execute(
            sa.select(sa.func.count()).select_from(schema.machines)
            .where(schema.machines.c.order_id == order.id, schema.machines.c.retired_why.in_(SEAT_MOVES),
                   schema.machines.c.retired_at > now - TRANSFER_WINDOW)).scalar_one()
        return max(0, order.transfers_per_year - moved)

    def _add_seat(self, connection, claim: _Claim, code: str, now, who: str) -> Activation:
        order = claim.order
        connection.execute(schema.orders.update().where(schema.orders.c.id == order.id)
                           .values(seats=schema.orders.c.seats + 1))
        self._audit(connection, who, "seats changed", f"order {order.number}", {"seats": order.seats},
                    {"seats": order.seats + 1})
        self._tell(connection, "order.changed", order, {"changes": {"seats": str(order.seats + 1)}})
        return self._new_seat(connection, claim, code, now, who, "seat added")

    # --- the rule chain

    def _seat_for(self, connection, claim: _Claim, code: str, now, who: str,
                  when_full: Callable) -> Activation:
        machine = self._matching_machine(connection, claim, code)
        if machine is not None:
            return self._renew_machine(connection, claim, machine, code, now, who, "reissued")
        if self._seats_taken(connection, claim.order) < claim.order.seats:
            return self._new_seat(connection, claim, code, now, who, "activated")
        return when_full(connection, claim, code, now, who)

    def _renew_machine(self, connection, claim: _Claim, machine, code: str, now, who: str,
                       outcome: str) -> Activation:
        """The machine is seen again with `code` (which may differ from its stored one in a tolerated piece): its
        code and last sighting follow, and the licence is for the code as it is now."""
        connection.execute(schema.machines.update().where(schema.machines.c.id == machine.id)
                           .values(last_seen=now, code=code, **schema.pieces_columns(code)))
        renewed = Activation(outcome, machine.id, self._issue(connection, claim, machine.id, code, now, who=who))
        self._tell_outcome(connection, claim.order, renewed, code)
        return renewed

    def _upgrade_machine(self, connection, claim: _Claim, machine, code: str, now, outcome: str) -> Activation:
        """The machine of a 1.x code moves to its code of today, as it stands, whatever the order tolerates."""
        self._audit(connection, "customer", "machine upgraded from 1.x", f"machine {machine.id}",
                    {"code": machine.code}, {"code": code})
        return self._renew_machine(connection, claim, machine, code, now, "customer", outcome)

    def _new_seat(self, connection, claim: _Claim, code: str, now, who: str, outcome: str,
                  replaces: Optional[int] = None) -> Activation:
        machine_id = connection.execute(schema.machines.insert().values(
            order_id=claim.order.id, code=code, first_seen=now, last_seen=now,
            **schema.pieces_columns(code))).inserted_primary_key[0]
        self._audit(connection, who, "machine activated", f"machine {machine_id}", None,
                    {"order": claim.order.number, "code": code,
                     **({"replaces": f"machine {replaces}"} if replaces is not None else {})})
        activated = Activation(outcome, machine_id, self._issue(connection, claim, machine_id, code, now, who=who))
        self._tell_outcome(connection, claim.order, activated, code,
                           **({"replaces": {"id": replaces}} if replaces is not None else {}))
        return activated

    def _retire(self, connection, machine, why: str, who: str, order=None) -> None:
        connection.execute(schema.machines.update().where(schema.machines.c.id == machine.id)
                           .values(retired_at=self._now(), retired_why=why))
        self._audit(connection, who, "machine retired", f"machine {machine.id}", {"code": machine.code},
                    {"retired_why": why})
        if order is not None:  # a transfer tells of the machine it moved to (machine.transferred) instead
            self._tell(connection, "machine.retired", order, {"machine": {"id": machine.id, "code": machine.code}})

    # --- locking an order

    def _claim(self, connection, where, missing: str, status: int = 404, ended_too: bool = False) -> _Claim:
        """The order `where` selects, locked until the transaction ends, or a refusal with `missing`. An order
        that was ended is refused on every path (unless `ended_too`)."""
        order = self._locked(connection, sa.select(schema.orders).where(where))
        if order is None:
            raise DeskError(status, missing)
        if order.ended_at is not None and not ended_too:
            raise DeskError(403, f"this order has ended (order {order.number}); ask {self.support_contact}")
        product = self._product_of(connection, order)
        licensee = connection.execute(sa.select(schema.customers.c.name)
                                      .where(schema.customers.c.id == order.customer_id)).scalar() \
            if order.customer_id is not None else None
        return _Claim(order, product, self._tolerated(order, product), licensee or "")

    @staticmethod
    def _product_of(connection, order):
        return connection.execute(sa.select(schema.products).where(schema.products.c.id == order.product_id)).one()

    @staticmethod
    def _tolerated(order, product) -> frozenset:
        """The pieces an order's codes may change in: the order's own, else its product's."""
        return pieces_of(order.tolerated if order.tolerated is not None else product.tolerated)

    def _claim_of(self, connection, table, row_id: int, missing: str) -> _Claim:
        """The order of a row of `table` (a request, a machine) locked, before the row itself is read: every path
        locks the order first."""
        order_id = connection.execute(sa.select(table.c.order_id).where(table.c.id == row_id)).scalar()
        if order_id is None:
            raise DeskError(404, missing)
        return self._claim(connection, schema.orders.c.id == order_id, missing)

    def _claim_of_request(self, connection, request_id: int) -> tuple:
        """A waiting request and its order, both locked."""
        claim = self._claim_of(connection, schema.requests, request_id, f"there is no request {request_id}")
        return claim, self._waiting(connection, request_id)

    def _claim_of_machine(self, connection, machine_id: int) -> tuple:
        """An active machine and its order, the order locked."""
        claim = self._claim_of(connection, schema.machines, machine_id, f"there is no machine {machine_id}")
        machine = connection.execute(sa.select(schema.machines).where(schema.machines.c.id == machine_id)).one()
        if machine.retired_at is not None:
            raise DeskError(409, f"machine {machine_id} is retired ({machine.retired_why})")
        return claim, machine

    def _locked(self, connection, query):
        """The first row of `query`, locked until the transaction ends (on PostgreSQL; SQLite's transactions hold
        the database's write lock from their start)."""
        return connection.execute(query.with_for_update() if self._locks_rows else query).first()

    def _claim_by_key(self, connection, order_key: str, now) -> _Claim:
        """The order a customer's key names, locked, while it holds (neither ended nor past its last day)."""
        if not isinstance(order_key, str) or not order_key or len(order_key) > 200:
            raise DeskError(400, "order_key: an order key is a text of at most 200 characters")
        claim = self._claim(connection, schema.orders.c.key_hash == key_hash(order_key),
                            f"there is no order with this key: check the order mail, or ask {self.support_contact}")
        self._refuse_ended(claim.order, now)
        return claim

    def _refuse_ended(self, order, now) -> None:
        if order.expires is not None and now.date() > order.expires:
            raise DeskError(403, f"order {order.number} ended on {order.expires.isoformat()}: renew the order, or "
                                 f"ask {self.support_contact}")

    # --- finding machines and requests

    @staticmethod
    def _of_order(order_id: int):
        """Where a machine holds a seat of the order `order_id`."""
        return sa.and_(schema.machines.c.order_id == order_id, schema.machines.c.retired_at.is_(None))

    def _seats_taken(self, connection, order) -> int:
        return connection.execute(sa.select(sa.func.count()).select_from(schema.machines)
                                  .where(self._of_order(order.id))).scalar_one()

    def _seats_free(self, connection, order) -> int:
        return max(0, order.seats - self._seats_taken(connection, order))

    def _matching_machine(self, connection, claim: _Claim, code: str):
        """The active machine of the claimed order that `code` matches under its tolerance, or None."""
        for machine in connection.execute(sa.select(schema.machines).where(
                self._of_order(claim.order.id), *self._equal_where_not_tolerated(code, claim.tolerated))
                .order_by(schema.machines.c.id)).all():
            if wren.match(machine.code, code, tolerate=claim.tolerated).holds:
                return machine
        return None

    @staticmethod
    def _waiting_request_of(connection, claim: _Claim, code: str, kind: str):
        """The order's waiting request of `kind` for the machine of `code` (by the order's tolerance), or None."""
        for request in connection.execute(sa.select(schema.requests).where(
                schema.requests.c.order_id == claim.order.id, schema.requests.c.status == "waiting",
                schema.requests.c.kind == kind).order_by(schema.requests.c.id)).all():
            if wren.match(request.code, code, tolerate=claim.tolerated).holds:
                return request
        return None

    @staticmethod
    def _equal_where_not_tolerated(code: str, tolerated: Iterable) -> list:
        """Conditions on the indexed pieces a machine's code must share with `code` to match it under
        `tolerated`: a machine that differs in a piece not tolerated never matches, so only the rest are matched."""
        columns = schema.pieces_columns(code)
        indexed = {wren.Piece.DISK_SERIAL: "disk_serial", wren.Piece.PROCESSOR_SIGNATURE: "processor",
                   wren.Piece.IP_ADDRESS: "address"}
        return [schema.machines.c[name] == columns[name] for piece, name in indexed.items() if piece not in tolerated]

    # --- reading a pasted code

    def _read_code(self, code: str, repair: bool, what: str = "code") -> str:
        """The code a customer or staff pasted, well formed. Damage a mail or chat program did (a line break, a
        quote mark, a typographic dash...) is named with the repaired code, and used only when the caller confirms
        it (`repair`): a licence for a damaged code would not hold."""
        if not isinstance(code, str) or len(code) > 4096:
            raise DeskError(400, f"{what}: a machine code is a text of at most 4096 characters")
        try:
            report = wren.decode(code, repair=True)
        except wren.NotACode as error:
            raise DeskError(422, f"{'' if what == 'code' else what + ': '}the text is not a machine code: {error}. "
                                 "Copy the whole code from the program (its button copies it) and paste it again") \
                from None
        if report.damage and not repair:
            raise DeskError(422, "the code looks damaged in transit (by e-mail or a chat program)",
                            damage=list(report.damage), repaired_code=report.repaired_code)
        return report.code

    def _legacy_code(self, legacy_code: Optional[str], code: str) -> Optional[str]:
        """The 1.x code a product sent beside this machine's `code`, where it is one: a code that differs from
        `code` in the language or the zone alone (never in the hardware part, the OS or the address). Any other
        is no 1.x code of this machine, and the request is taken as one without it."""
        if legacy_code is None:
            return None
        legacy = self._read_code(legacy_code, repair=False, what="legacy_code")
        return legacy if legacy != code and wren.compare(legacy, code) <= LEGACY_PIECES else None

    # --- the licence

    def _issue(self, connection, claim: _Claim, machine_id: int, code: str, now, who: str = "customer") -> str:
        order, product = claim.order, claim.product
        last_days = [day for day in (order.expires, now.date() + datetime.timedelta(days=product.lifetime_days - 1)
                                     if product.lifetime_days else None) if day is not None]
        expires = min(last_days) if last_days else None
        features = licence_features(order, product)
        text = wren.issue_licence(self._secret_key, code, product=product.name, licensee=claim.licensee or None,
                                  expires=expires, tolerate=claim.tolerated,
                                  issued_at=now.replace(tzinfo=datetime.timezone.utc),
                                  fields={"order": order.number, **({"features": ",".join(features)}
                                                                    if features else {})})
        previous = connection.execute(sa.select(schema.licences.c.id).where(schema.licences.c.machine_id == machine_id)
                                      .order_by(schema.licences.c.id.desc())).first()
        licence_id = connection.execute(schema.licences.insert().values(
            machine_id=machine_id, text=text, issued=now, expires=expires,
            replaces_id=previous.id if previous else None)).inserted_primary_key[0]
        self._audit(connection, who, "licence issued", f"licence {licence_id}", None,
                    {"machine": machine_id, "expires": expires.isoformat() if expires else None})
        return text
