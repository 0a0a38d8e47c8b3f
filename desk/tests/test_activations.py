"""The activation rules, the API's answers and the licences the desk signs."""

import concurrent.futures
import datetime
import os
import subprocess
import threading

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema
from wren_desk.errors import DeskError

from conftest import OTHER_ADDRESS, TYPICAL, disk, other_computer


def activate(client, key, code, **extra):
    answer = client.post("/api/v1/activations", json={"order_key": key, "code": code, **extra})
    return answer.status_code, answer.get_json()


def test_each_rule_in_turn_reissue_activate_transfer_queue(desk, client, keys, clock):
    number, key = desk.add_order("Acme Editor", seats=2, transfers=1)
    steps = [
        (TYPICAL, 201, "activated"),
        (TYPICAL, 200, "reissued"),           # the same machine again uses no seat
        (OTHER_ADDRESS, 200, "reissued"),     # the product tolerates another address
        (disk(7), 201, "activated"),          # the second seat
        (disk(8), 201, "transferred"),        # no seat left; this year's one transfer retires the closest machine
        (disk(9), 409, "queued"),             # neither left: staff decide
    ]
    machines = []
    for code, status, outcome in steps:
        got_status, answer = activate(client, key, code)
        assert (got_status, answer.get("outcome")) == (status, outcome), (code, answer)
        if status == 409:
            assert "waits for staff" in answer["error"]
            continue
        machines.append(answer["machine"])
        check = wren.check_licence(answer["licence"], keys.public_key, product="Acme Editor", code=code,
                                   at=clock.now.replace(tzinfo=datetime.timezone.utc))
        assert check.holds and check.licence.fields == {"order": number}
    assert machines[0] == machines[1] == machines[2]
    with desk.engine.connect() as connection:
        retired = connection.execute(sa.select(schema.machines).where(schema.machines.c.retired_at.isnot(None))).all()
        queued = connection.execute(sa.select(schema.requests)).all()
        audit = connection.execute(sa.select(schema.audit.c.action)).scalars().all()
    # The closest machine to disk(8) by matching pieces ties between the two; the most recently seen goes.
    assert [m.retired_why for m in retired] == ["transferred"] and len(queued) == 1 and queued[0].code == disk(9)
    assert audit.count("licence issued") == 5 and "machine retired" in audit and "request queued" in audit


def test_a_transfer_is_for_the_same_processor_alone_and_names_the_machine_it_retired(desk, client, clock):
    number, key = desk.add_order("Acme Editor", seats=2, transfers=2)
    first = activate(client, key, TYPICAL)[1]["machine"]
    clock.now += datetime.timedelta(days=1)
    second = activate(client, key, other_computer(1))[1]["machine"]
    clock.now += datetime.timedelta(days=1)
    # A third computer (another processor, another disk) over the seats waits for staff, though transfers are left.
    status, answer = activate(client, key, other_computer(2))
    assert (status, answer["outcome"]) == (409, "queued") and "same computer" in answer["error"]
    # The first computer with a new disk moves its own seat, whichever machine was seen last.
    status, answer = activate(client, key, disk(5))
    assert (status, answer["outcome"]) == (201, "transferred")
    assert answer["retired"] == {"id": first, "code": TYPICAL}
    # The second one, with a new disk too, retires the second (the only machine with its processor).
    status, answer = activate(client, key, other_computer(1).replace("7127401", "7127466"))
    assert answer["retired"] == {"id": second, "code": other_computer(1)}
    _, active = seats_and_machines(desk, number)
    assert len(active) == 2 and TYPICAL not in active and other_computer(1) not in active
    with desk.engine.connect() as connection:
        activated = connection.execute(sa.select(schema.audit.c.after).where(
            schema.audit.c.action == "machine activated").order_by(schema.audit.c.id)).scalars().all()
    assert [f"machine {first}" in a for a in activated] == [False, False, True, False]
    assert f'"replaces": "machine {second}"' in activated[-1]
    # No transfer left: even the same computer waits for staff.
    status, answer = activate(client, key, disk(6))
    assert (status, answer["outcome"]) == (409, "queued")


def release(client, key, code, **extra):
    answer = client.post("/api/v1/releases", json={"order_key": key, "code": code, **extra})
    return answer.status_code, answer.get_json()


def test_a_customer_releases_a_machine_and_the_release_counts_against_the_transfers(desk, client, clock):
    number, key = desk.add_order("Acme Editor", seats=2, transfers=1)
    first = activate(client, key, TYPICAL)[1]
    activate(client, key, other_computer(1))
    # Any tolerated change of the code finds its machine; its seat is free for another computer.
    assert release(client, key, OTHER_ADDRESS) == (200, {"released": first["machine"], "seats_free": 1})
    assert renew(client, first["licence"], TYPICAL)[0] == 403, "a released machine stops renewing"
    assert activate(client, key, other_computer(2))[1]["outcome"] == "activated"
    # The order's one transfer this year went to the release: a new disk now waits for staff, as a release does.
    assert activate(client, key, other_computer(1).replace("7127401", "7127466"))[0] == 409
    status, answer = release(client, key, other_computer(2))
    assert (status, answer["outcome"]) == (409, "queued") and "no transfer left this year" in answer["error"]
    assert release(client, key, other_computer(2))[1]["request"] == answer["request"]
    assert "waits for staff already" in release(client, key, other_computer(2))[1]["error"]
    clock.now += datetime.timedelta(days=366)
    assert release(client, key, other_computer(1))[0] == 200, "a year later the transfer is back"
    # Staff grant the waiting release; granted again once the machine is gone, nothing more is freed.
    granted = desk.approve(answer["request"], "staff:sam")
    assert (granted.outcome, granted.seats_free) == ("released", 2)
    assert seats_and_machines(desk, number) == (2, [])
    refusals = [
        ({"order_key": key, "code": TYPICAL}, 404, f"this code holds no seat of order {number}"),
        ({"order_key": "wren-order-nothing", "code": TYPICAL}, 404, "there is no order with this key"),
        ({"order_key": key, "code": "nonsense"}, 422, "not a machine code"),
        ({"order_key": key, "code": "> " + TYPICAL}, 422, "damaged in transit"),
        ({"order_key": key, "code": "> " + TYPICAL, "repair": True}, 404, "holds no seat"),  # repaired: TYPICAL
        ({"order_key": key, "code": TYPICAL, "repair": "yes"}, 400, "repair: true or false"),
        ({"order_key": key}, 400, "code: a text is needed"),
        ({"order_key": "", "code": TYPICAL}, 400, "order_key: an order key is a text"),
    ]
    for request, status, says in refusals:
        answer = client.post("/api/v1/releases", json=request)
        assert answer.status_code == status and says in answer.get_json()["error"], (request, answer.get_json())
    with desk.engine.connect() as connection:
        retired = connection.execute(sa.select(schema.machines.c.retired_why)
                                     .where(schema.machines.c.retired_at.isnot(None))).scalars().all()
    assert retired.count("released by the customer") == 3


def test_an_approved_release_of_a_machine_gone_since_frees_nothing(desk):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    machine = desk.activate(key, TYPICAL).machine
    request = desk.release(key, TYPICAL).request
    assert request is not None and desk.activate(key, disk(1)).outcome == "queued", "a release waits apart"
    desk.retire(machine, "refund", "staff:sam")
    granted = desk.approve(request, "staff:sam")
    assert (granted.outcome, granted.seats_free) == ("no seat held", 1)


def test_refusals_say_why_with_their_status(desk, client, clock):
    _, key = desk.add_order("Acme Editor", seats=1, expires=datetime.date(2026, 12, 31))
    wrapped = TYPICAL[:27] + "\r\n" + TYPICAL[27:]
    cases = [
        ({"order_key": "wren-order-nothing", "code": TYPICAL}, 404, "there is no order with this key"),
        ({"order_key": key, "code": "nonsense"}, 422, "not a machine code"),
        ({"order_key": key, "code": wrapped}, 422, "damaged in transit"),
        ({"order_key": key}, 400, "code: a text is needed"),
        ({"order_key": key, "code": TYPICAL, "repair": "yes"}, 400, "repair: true or false"),
        ({"order_key": 5, "code": TYPICAL}, 400, "order_key: a text is needed"),
    ]
    for request, status, says in cases:
        answer = client.post("/api/v1/activations", json=request)
        assert answer.status_code == status and says in answer.get_json()["error"], (request, answer.get_json())
    damaged = client.post("/api/v1/activations", json={"order_key": key, "code": wrapped}).get_json()
    assert damaged["repaired_code"] == TYPICAL and damaged["damage"] == ["a line break at character 28"]
    assert activate(client, key, wrapped, repair=True)[0] == 201, "used only when the customer confirms the repair"
    clock.now = datetime.datetime(2027, 1, 1, 0, 0)
    status, answer = activate(client, key, TYPICAL)
    assert status == 403 and "ended on 2026-12-31" in answer["error"]


def test_every_refusal_a_customer_meets_names_the_next_step(desk, client, clock):
    desk.support_contact = "support@acme.example"
    _, key = desk.add_order("Acme Editor", seats=1, expires=datetime.date(2026, 12, 31))
    licence = activate(client, key, TYPICAL)[1]["licence"]
    cases = [
        (activate(client, "wren-order-nothing", TYPICAL), "check the order mail, or ask support@acme.example"),
        (activate(client, key, "nonsense"), "Copy the whole code from the program"),
        (renew(client, licence, disk(4)), "another drive 0: the disk was replaced"),
        (renew(client, licence.replace("Acme", "Acmf"), TYPICAL), "ask support@acme.example"),
        (release(client, key, disk(4)), "paste the code of a machine that has the licence"),
    ]
    clock.now = datetime.datetime(2027, 1, 1)
    cases.append((activate(client, key, TYPICAL), "renew the order, or ask support@acme.example"))
    for (status, answer), says in cases:
        assert 400 <= status < 500 and says in answer["error"], answer
        assert "(unknown)" not in answer["error"] and "disk_serial" not in answer["error"], answer


@pytest.mark.parametrize("body, status", [
    (b"not json", 400), (b"[1, 2]", 400), (b"\xff\xfe{}", 400), (b'{"order_key": "' + b"x" * 70000 + b'"}', 413),
], ids=["not JSON", "an array", "not UTF-8", "over 64 KiB"])
def test_bodies_that_are_no_request_are_json_errors(client, body, status):
    answer = client.post("/api/v1/activations", data=body, content_type="application/json")
    assert answer.status_code == status and answer.is_json and answer.get_json()["error"]


def test_healthz_and_unknown_paths_answer_in_their_part_s_form(client):
    assert client.get("/healthz").get_json() == {"status": "ok"}
    missing = client.get("/api/v1/nowhere")
    assert missing.status_code == 404 and missing.is_json and "error" in missing.get_json()
    page = client.get("/nowhere")
    assert page.status_code == 404 and page.mimetype == "text/html" and b"Traceback" not in page.data


def test_parallel_claims_of_one_seat_give_one_licence(desk, client):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    app = client.application

    def claim(code):
        with app.test_client() as own:
            return activate(own, key, code)

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        answers = list(pool.map(claim, [disk(n) for n in range(8)]))
    assert sorted(status for status, _ in answers) == [201] + [409] * 7
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        _, other_key = desk.add_order("Acme Editor", seats=1, transfers=0)
        same = list(pool.map(lambda _: activate(app.test_client(), other_key, TYPICAL), range(6)))
    assert sorted(answer["outcome"] for _, answer in same) == ["activated"] + ["reissued"] * 5
    assert len({answer["machine"] for _, answer in same}) == 1 and all(answer["licence"] for _, answer in same)


def test_the_desks_licences_check_with_wren_licence_against_its_key(desk, client, keys, tmp_path):
    desk.add_product("Acme CAD", features=["plot"])
    _, key = desk.add_order("Acme CAD", seats=1, customer="Example Ltd.")
    licence = tmp_path / "licence.txt"
    licence.write_text(activate(client, key, TYPICAL)[1]["licence"], encoding="utf-8")
    checked = subprocess.run([os.environ["WREN_LICENCE"], "check", keys.public_key, str(licence), "--code", TYPICAL,
                              "--product", "Acme CAD"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert checked.returncode == 0 and "field     order:" in checked.stdout, checked.stdout + checked.stderr
    assert 'features: "plot"' in checked.stdout and 'licensee  "Example Ltd."' in checked.stdout, checked.stdout
    other = subprocess.run([os.environ["WREN_LICENCE"], "check", keys.public_key, str(licence), "--code", disk(4)],
                           capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert other.returncode == 1


def test_a_machine_renews_while_it_holds_its_seat_and_stops_once_moved_away(desk, client, clock):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=1)
    first = activate(client, key, TYPICAL)[1]["licence"]
    clock.now += datetime.timedelta(days=30)
    renewed = client.post("/api/v1/renewals", json={"licence": first, "code": OTHER_ADDRESS})
    assert renewed.status_code == 200 and renewed.get_json()["outcome"] == "renewed"
    assert wren.check_licence(renewed.get_json()["licence"], desk.public_key, code=OTHER_ADDRESS,
                              at=clock.now.replace(tzinfo=datetime.timezone.utc)).holds
    assert activate(client, key, disk(4))[1]["outcome"] == "transferred"
    moved = client.post("/api/v1/renewals", json={"licence": first, "code": TYPICAL})
    assert moved.status_code == 403 and "no longer holds a seat" in moved.get_json()["error"]
    forged = client.post("/api/v1/renewals", json={"licence": first.replace("Acme", "Acmf"), "code": TYPICAL})
    assert forged.status_code == 403 and "signature does not match" in forged.get_json()["error"]
    other = client.post("/api/v1/renewals", json={"licence": first, "code": disk(5)})
    assert other.status_code == 403 and "another machine" in other.get_json()["error"]


def test_orders_are_made_with_a_live_token_of_the_desk_alone(desk, client):
    shop, staff, revoked = desk.add_token("shop"), desk.add_token("staff"), desk.add_token("shop")
    desk.revoke_token(desk.token_list()[-1].id, who="test")
    order = {"product": "Acme Editor", "seats": 3, "customer": {"name": "Example Ltd.", "email": "it@example.com"},
             "expires": "2027-12-31"}
    cases = [
        ({}, 401), ({"Authorization": "Bearer wren-shop-made-up"}, 401), ({"Authorization": f"Bearer {revoked}"}, 401),
    ]
    for headers, status in cases:
        answer = client.post("/api/v1/orders", json=order, headers=headers)
        assert answer.status_code == status and answer.get_json()["error"], headers
    assert client.post("/api/v1/orders", json=order, headers={"Authorization": f"Bearer {staff}"}).status_code == 201
    made = client.post("/api/v1/orders", json=order, headers={"Authorization": f"Bearer {shop}"})
    assert made.status_code == 201
    assert [entry.who for entry in desk.audit_log(action="order added")] == ["shop token 1", "staff token 2"]
    number, key = made.get_json()["order_number"], made.get_json()["order_key"]
    assert activate(client, key, TYPICAL)[0] == 201
    for bad in ({**order, "seats": "3"}, {**order, "expires": "someday"}, {**order, "product": "Nothing"},
                {**order, "seats": True}):
        answer = client.post("/api/v1/orders", json=bad, headers={"Authorization": f"Bearer {shop}"})
        assert answer.status_code in (400, 404) and answer.get_json()["error"], bad
    assert number.startswith("W-")


def test_licences_name_the_customer_and_carry_the_order_s_features(desk, client, clock, keys):
    desk.add_product("Acme CAD", features=["plot", "export-dxf", "render"])
    shop = {"Authorization": f"Bearer {desk.add_token('shop')}"}
    order = {"product": "Acme CAD", "seats": 2, "customer": {"name": "Example Ltd.", "email": "it@example.com"}}
    some = client.post("/api/v1/orders", json={**order, "features": ["render", "plot"]}, headers=shop).get_json()
    every = client.post("/api/v1/orders", json=order, headers=shop).get_json()
    bare_number, bare_key = desk.add_order("Acme Editor", seats=1)

    def read(licence):
        check = wren.check_licence(licence, keys.public_key, code=TYPICAL)
        assert check.holds
        return check.licence.licensee, dict(check.licence.fields)

    first = activate(client, some["order_key"], TYPICAL)[1]["licence"]
    assert read(first) == ("Example Ltd.", {"order": some["order_number"], "features": "plot,render"})
    assert read(activate(client, every["order_key"], TYPICAL)[1]["licence"]) == (
        "Example Ltd.", {"order": every["order_number"], "features": "export-dxf,plot,render"})
    assert read(activate(client, bare_key, TYPICAL)[1]["licence"]) == ("", {"order": bare_number}), \
        "no customer, no features: neither field"
    # An upgrade: the next renewal (or reissue) carries the order's new set.
    desk.change_order(some["order_number"], "shop", features=["export-dxf"])
    clock.now += datetime.timedelta(days=1)
    assert read(renew(client, first, TYPICAL)[1]["licence"])[1]["features"] == "export-dxf"
    refusals = [
        ({**order, "features": ["plot", "engrave"]}, 422, "'Acme CAD' sells no feature engrave"),
        ({**order, "features": ["Plot!"]}, 400, "'Plot!' is not a feature's name"),
        ({**order, "features": "plot"}, 400, "features: a list of names"),
        ({**order, "features": {"plot": "yes"}}, 400, "features: a list of names"),
        ({**order, "product": "Acme Editor", "features": ["plot"]}, 422, "(it sells none)"),
    ]
    for request, status, says in refusals:
        answer = client.post("/api/v1/orders", json=request, headers=shop)
        assert answer.status_code == status and says in answer.get_json()["error"], (request, answer.get_json())
    with pytest.raises(DeskError, match="sells no feature engrave"):
        desk.change_order(some["order_number"], "staff:sam", features=["engrave"])
    with pytest.raises(DeskError, match="not a feature's name"):
        desk.add_product("Acme Viewer", features=["two words"])


def at_once(count, work):
    """`work(i)` for i below `count`, each on a thread of its own, all released together by a barrier."""
    barrier = threading.Barrier(count)

    def run(index):
        barrier.wait()
        return work(index)

    with concurrent.futures.ThreadPoolExecutor(max_workers=count) as pool:
        return list(pool.map(run, range(count)))


def seats_and_machines(desk, number):
    """The order's seats, and the codes of its active machines."""
    view = desk.order_view(number)
    return view["order"].seats, sorted(m.code for m in view["machines"] if m.retired_at is None)


def queue_requests(desk, key, codes):
    for code in codes:
        assert desk.activate(key, code).outcome == "queued", code
    with desk.engine.connect() as connection:
        return connection.execute(sa.select(schema.requests.c.id).where(schema.requests.c.status == "waiting")
                                  .order_by(schema.requests.c.id)).scalars().all()


def test_approvals_at_once_add_one_seat_each_and_never_lose_one(desk):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    desk.activate(key, TYPICAL)
    requests = queue_requests(desk, key, [disk(n) for n in range(1, 5)])
    granted = at_once(4, lambda i: desk.approve(requests[i], "staff:sam"))
    assert sorted(g.outcome for g in granted) == ["seat added"] * 4
    seats, active = seats_and_machines(desk, number)
    assert (seats, len(active)) == (5, 5), "each approval adds its seat to the seats as they are, locked"


def test_one_code_holds_one_machine_through_queue_approval_and_a_freed_seat(desk):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    desk.activate(key, TYPICAL)
    # Six sends of one code at once while the order is full: one request, which every answer names.
    sent = at_once(6, lambda _: desk.activate(key, disk(1)))
    assert {a.outcome for a in sent} == {"queued"} and len({a.request for a in sent}) == 1
    assert sum("waits for staff already" in a.reason for a in sent) == 5
    assert queue_requests(desk, key, []) == [sent[0].request]
    # Another address of the same machine (the product tolerates it) is the same machine's request.
    assert desk.activate(key, OTHER_ADDRESS.replace("7127456", "7127401")).request == sent[0].request
    # The seat is freed and the machine takes it itself; staff approve its request later: no seat is added.
    desk.retire(desk.order_view(number)["machines"][0].id, "refund", "staff:sam")
    assert desk.activate(key, disk(1)).outcome == "activated"
    approved = desk.approve(sent[0].request, "staff:sam")
    assert approved.outcome == "reissued" and wren.check_licence(approved.licence, desk.public_key,
                                                                  code=disk(1)).holds
    assert seats_and_machines(desk, number) == (1, [disk(1)])


def test_approvals_of_one_code_queued_twice_make_one_machine(desk):
    # An older desk queued a code again each time it was sent: approving both at once gives the machine its seat
    # and the second approval a fresh licence for it.
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    desk.activate(key, TYPICAL)
    with desk.engine.begin() as connection:
        order_id = connection.execute(sa.select(schema.orders.c.id).where(schema.orders.c.number == number)).scalar()
        for _ in range(2):
            connection.execute(schema.requests.insert().values(order_id=order_id, code=disk(1), status="waiting",
                                                               created=datetime.datetime(2026, 12, 1)))
    requests = queue_requests(desk, key, [])
    granted = at_once(2, lambda i: desk.approve(requests[i], "staff:sam"))
    assert sorted(g.outcome for g in granted) == ["reissued", "seat added"]
    assert len({g.machine for g in granted}) == 1
    assert seats_and_machines(desk, number) == (2, sorted([TYPICAL, disk(1)]))


def test_a_staff_licence_for_a_known_machine_is_for_its_code_as_sent(desk, clock):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    first = desk.activate(key, TYPICAL)
    clock.now += datetime.timedelta(days=3)
    issued = desk.issue_for(number, OTHER_ADDRESS, "staff:sam")
    assert (issued.outcome, issued.machine) == ("reissued", first.machine)
    assert wren.check_licence(issued.licence, desk.public_key).licence.code == OTHER_ADDRESS
    machine = desk.machine_view(first.machine)["machine"]
    assert (machine.code, machine.last_seen) == (OTHER_ADDRESS, clock.now)
    with pytest.raises(DeskError, match="every seat of order .* is taken"):
        desk.issue_for(number, disk(2), "staff:sam")


def renew(client, licence, code, **extra):
    answer = client.post("/api/v1/renewals", json={"licence": licence, "code": code, **extra})
    return answer.status_code, answer.get_json()


def test_every_licence_of_a_machine_that_holds_its_seat_renews_from_any_tolerated_address(desk, client, clock):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    first = activate(client, key, TYPICAL)[1]
    clock.now += datetime.timedelta(days=1)
    # Renewals at once from the machine's two addresses (two users, a restored profile): each renews the machine.
    answers = at_once(6, lambda i: renew(client.application.test_client(), first["licence"],
                                         (TYPICAL, OTHER_ADDRESS)[i % 2]))
    assert [status for status, _ in answers] == [200] * 6, answers
    assert {answer["machine"] for _, answer in answers} == {first["machine"]}
    # The first licence still renews after the machine was seen at the other address.
    assert renew(client, first["licence"], TYPICAL)[0] == 200


def test_a_retired_machine_stops_renewing_without_hearing_staff_notes_and_renews_once_active_again(desk, client):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    first = activate(client, key, TYPICAL)[1]
    desk.retire(first["machine"], "refund, ticket 4711", "staff:sam")
    status, answer = renew(client, first["licence"], TYPICAL)
    assert status == 403 and answer["error"] == ("this machine no longer holds a seat of the order; ask the "
                                                 "vendor's support")
    again = activate(client, key, TYPICAL)[1]
    assert again["outcome"] == "activated" and again["machine"] != first["machine"]
    status, answer = renew(client, first["licence"], TYPICAL)
    assert (status, answer["machine"]) == (200, again["machine"]), "the active machine renews, not the retired one"


@pytest.mark.parametrize("pasted, damage", [
    ("> " + TYPICAL, 'a quote mark ">" at character 1'),
    (TYPICAL.replace("-", "\u2013"), 'U+2013 EN DASH at character 34, read as "-"'),
    (TYPICAL[:27] + "\n" + TYPICAL[27:], "a line break at character 28"),
], ids=["quoted", "typographic dash", "line break"])
def test_every_damage_the_reader_repairs_is_offered_for_confirmation(desk, client, pasted, damage):
    _, key = desk.add_order("Acme Editor", seats=1)
    status, answer = activate(client, key, pasted)
    assert status == 422 and (answer["damage"], answer["repaired_code"]) == ([damage], TYPICAL), answer
    status, answer = activate(client, key, pasted, repair=True)
    assert (status, answer["outcome"]) == (201, "activated")
    assert wren.check_licence(answer["licence"], desk.public_key).licence.code == TYPICAL


def nested(depth):
    return "[" * depth + "]" * depth


@pytest.mark.parametrize("body, status, says", [
    (nested(30000).encode(), 400, "too deeply"),
    (('{"order_key": "k", "code": ' + nested(30000) + "}").encode(), 400, "too deeply"),
    (b'{"order_key": "wren-order-\\ud800", "code": "' + TYPICAL.encode() + b'"}', 404, "no order with this key"),
    (b'{"order_key": "k", "code": "\\ud800"}', 422, "not a machine code"),
], ids=["a deep array", "an object holding a deep array", "a lone surrogate in the key", "one in the code"])
def test_requests_that_are_no_request_get_their_4xx(client, body, status, says):
    answer = client.post("/api/v1/activations", data=body, content_type="application/json")
    assert answer.status_code == status and says in answer.get_json()["error"], answer.get_json()


@pytest.mark.parametrize("licence", ["wren-licence\x00", "\ud800", "x" * 10 + "\x00" + "y"],
                         ids=["NUL", "lone surrogate", "NUL inside"])
def test_a_renewal_of_a_text_that_is_no_licence_is_422(client, licence):
    status, answer = renew(client, licence, TYPICAL)
    assert status == 422 and "not a licence" in answer["error"], answer


def test_a_desk_whose_clock_is_behind_a_licence_renews_nothing_and_names_its_clock(desk, client, clock):
    _, key = desk.add_order("Acme Editor", seats=1)
    first = activate(client, key, TYPICAL)[1]
    clock.now -= datetime.timedelta(days=2)
    status, answer = renew(client, first["licence"], TYPICAL)
    assert status == 503 and answer["error"].startswith("the desk's clock (2026-12-13 09:00 UTC) is behind this "
                                                        "licence, which was issued on 2026-12-15"), answer
    with desk.engine.connect() as connection:
        assert connection.execute(sa.select(sa.func.count()).select_from(schema.licences)).scalar_one() == 1
    clock.now += datetime.timedelta(days=1)  # a day behind is within the licences' grace
    assert renew(client, first["licence"], TYPICAL)[0] == 200


# The typical machine's code of today where Wren 1.x gave TYPICAL: another language, read by 1.x from a session.
UPGRADED = TYPICAL.replace("-QKWUKQ", "-QKWUKG")


def test_a_machine_of_a_1x_code_moves_to_its_code_of_today_without_a_seat(desk, client, keys, clock):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    first = activate(client, key, TYPICAL)[1]
    assert activate(client, key, UPGRADED)[1]["outcome"] == "queued", "without the 1.x code: another machine"
    status, answer = activate(client, key, UPGRADED, legacy_code=TYPICAL)
    assert (status, answer["outcome"], answer["machine"]) == (200, "reissued", first["machine"])
    assert wren.check_licence(answer["licence"], keys.public_key, code=UPGRADED,
                              at=clock.now.replace(tzinfo=datetime.timezone.utc)).holds
    assert seats_and_machines(desk, number) == (1, [UPGRADED])
    assert [e.action for e in desk.audit_log(action="upgraded")] == ["machine upgraded from 1.x"]


def test_a_licence_of_a_1x_code_renews_for_the_code_of_today(desk, client, keys, clock):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    first = activate(client, key, TYPICAL)[1]
    status, answer = renew(client, first["licence"], UPGRADED)
    assert status == 403 and "another machine" in answer["error"]
    status, answer = renew(client, first["licence"], UPGRADED, legacy_code=TYPICAL)
    assert (status, answer["outcome"], answer["machine"]) == (200, "renewed", first["machine"])
    assert wren.check_licence(answer["licence"], keys.public_key, code=UPGRADED,
                              at=clock.now.replace(tzinfo=datetime.timezone.utc)).holds
    assert seats_and_machines(desk, number) == (1, [UPGRADED])


@pytest.mark.parametrize("legacy, status, says", [
    (disk(1), 409, "waits for staff"),   # another drive 0: no 1.x code of this machine, so taken as without
    (UPGRADED, 409, "waits for staff"),  # the code itself
    (5, 400, "legacy_code: a text"),
    ("nonsense", 422, "legacy_code: the text is not a machine code"),
], ids=["another hardware part", "the same code", "a number", "no code"])
def test_a_1x_code_that_is_not_this_machines_changes_nothing(desk, client, legacy, status, says):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    activate(client, key, TYPICAL)
    got, answer = activate(client, key, UPGRADED, legacy_code=legacy)
    assert got == status and says in answer["error"], answer
    assert seats_and_machines(desk, number) == (1, [TYPICAL])
