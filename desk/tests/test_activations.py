"""The activation rules, the API's answers and the licences the desk signs."""

import concurrent.futures
import datetime
import os
import subprocess

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema

from conftest import OTHER_ADDRESS, TYPICAL, disk


def activate(client, key, code, **extra):
    answer = client.post("/api/v1/activations", json={"order_key": key, "code": code, **extra})
    return answer.status_code, answer.get_json()


def test_each_rule_in_turn_reissue_activate_transfer_queue(desk, client, keys):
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
        check = wren.check_licence(answer["licence"], keys.public_key, product="Acme Editor", code=code)
        assert check.holds and check.licence.fields == {"order": number}
    assert machines[0] == machines[1] == machines[2]
    with desk.engine.connect() as connection:
        retired = connection.execute(sa.select(schema.machines).where(schema.machines.c.retired_at.isnot(None))).all()
        queued = connection.execute(sa.select(schema.requests)).all()
        audit = connection.execute(sa.select(schema.audit.c.action)).scalars().all()
    # The closest machine to disk(8) by matching pieces ties between the two; the most recently seen goes.
    assert [m.retired_why for m in retired] == ["transferred"] and len(queued) == 1 and queued[0].code == disk(9)
    assert audit.count("licence issued") == 5 and "machine retired" in audit and "request queued" in audit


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
    _, key = desk.add_order("Acme Editor", seats=1)
    licence = tmp_path / "licence.txt"
    licence.write_text(activate(client, key, TYPICAL)[1]["licence"], encoding="utf-8")
    checked = subprocess.run([os.environ["WREN_LICENCE"], "check", keys.public_key, str(licence), "--code", TYPICAL,
                              "--product", "Acme Editor"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert checked.returncode == 0 and "field     order:" in checked.stdout, checked.stdout + checked.stderr
    other = subprocess.run([os.environ["WREN_LICENCE"], "check", keys.public_key, str(licence), "--code", disk(4)],
                           capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert other.returncode == 1


def test_a_machine_renews_while_it_holds_its_seat_and_stops_once_moved_away(desk, client, clock):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=1)
    first = activate(client, key, TYPICAL)[1]["licence"]
    clock.now += datetime.timedelta(days=30)
    renewed = client.post("/api/v1/renewals", json={"licence": first, "code": OTHER_ADDRESS})
    assert renewed.status_code == 200 and renewed.get_json()["outcome"] == "renewed"
    assert wren.check_licence(renewed.get_json()["licence"], desk.public_key, code=OTHER_ADDRESS).holds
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
