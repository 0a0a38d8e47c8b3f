"""The shop's orders through the API: made once however often the request is retried, read, changed and ended,
each refusal with its status; an ended order refused on every path."""

import datetime

import pytest

import wren
from wren_desk.errors import DeskError

from conftest import TYPICAL, disk, other_computer
from test_activations import activate, at_once, release, renew

ORDER = {"product": "Acme Editor", "seats": 2, "customer": {"name": "Example Ltd.", "email": "it@example.com"},
         "reference": "SHOP-1001"}


@pytest.fixture
def shop(desk):
    return {"Authorization": f"Bearer {desk.add_token('shop')}"}


def post(client, shop, body, key=None, path="/api/v1/orders"):
    headers = {**shop, **({"Idempotency-Key": key} if key is not None else {})}
    answer = client.post(path, json=body, headers=headers)
    return answer.status_code, answer.get_json()


def test_a_retried_order_is_the_same_order_and_another_body_is_refused(desk, client, shop, clock):
    status, first = post(client, shop, ORDER, key="retry-1")
    assert status == 201 and first["order_key"].startswith("wren-order-")
    # The same key, or the same reference with the same body: the same order and key, nothing new.
    assert post(client, shop, ORDER, key="retry-1") == (200, first)
    assert post(client, shop, ORDER) == (200, first)
    assert post(client, shop, ORDER, key="retry-2") == (200, first)
    assert len(desk.order_list()) == 1
    assert activate(client, first["order_key"], TYPICAL)[0] == 201, "the key answered again is the order's"
    cases = [
        (dict(ORDER, seats=3), "retry-1", 422, "Idempotency-Key was given to another request"),
        (dict(ORDER, seats=3), None, 409, "reference 'SHOP-1001' already"),
        (dict(ORDER, reference="x" * 101), None, 400, "reference: the shop's order number"),
        (dict(ORDER, reference=7), None, 400, "reference: the shop's order number"),
        (dict(ORDER, reference="SHOP-2"), "k" * 201, 400, "Idempotency-Key: 1 to 200"),
    ]
    for body, key, status, says in cases:
        got, answer = post(client, shop, body, key=key)
        assert got == status and says in answer["error"], (body, key, answer)
    # A day later the key may name a new request; the reference stays the order's.
    clock.now += datetime.timedelta(hours=25)
    assert post(client, shop, ORDER)[0] == 409
    status, later = post(client, shop, dict(ORDER, reference="SHOP-1002"), key="retry-1")
    assert status == 201 and later["order_number"] != first["order_number"]
    # Without a key or reference every request is an order of its own, as before.
    plain = {key: value for key, value in ORDER.items() if key != "reference"}
    assert post(client, shop, plain)[1] != post(client, shop, plain)[1]


@pytest.mark.parametrize("body, says", [
    (b'{"product": "Acme Editor", "seats": 1, "customer": {"name": "Ada\\ud800"}}', "lone surrogate"),
    (b'{"product": "Acme Editor", "seats": 1, "customer": {"name": "Ada\\u0000"}}', "none of them NUL"),
    (b'{"product": "Acme Editor", "seats": 1, "customer": {"name": "Ada", "email": "a\\u0000b"}}', "e-mail"),
    (b'{"product": "Acme Editor", "seats": 1, "customer": {"name": "' + b"x" * 201 + b'"}}', "at most 200"),
], ids=["a lone surrogate", "NUL", "NUL in the e-mail", "too long"])
def test_a_customer_no_licence_could_name_is_refused_with_its_400(desk, client, shop, body, says):
    answer = client.post("/api/v1/orders", data=body, headers={**shop, "Content-Type": "application/json"})
    assert answer.status_code == 400 and says in answer.get_json()["error"], answer.get_json()
    assert desk.order_list() == []


def test_retries_at_once_make_one_order(desk, client, shop):
    app = client.application
    answers = at_once(6, lambda i: post(app.test_client(), shop, dict(ORDER, reference=f"SHOP-{i % 2}"),
                                        key=f"at-once-{i % 2}"))
    assert sorted(status for status, _ in answers) == [200] * 4 + [201] * 2, answers
    assert len({answer["order_number"] for _, answer in answers}) == 2
    assert len({answer["order_key"] for _, answer in answers}) == 2
    assert len(desk.order_list()) == 2


def test_the_shop_reads_changes_and_ends_an_order(desk, client, shop, clock):
    desk.add_product("Acme CAD", features=["plot", "render"])
    status, made = post(client, shop, dict(ORDER, product="Acme CAD", features=["plot"], transfers=1))
    number, key = made["order_number"], made["order_key"]
    first = activate(client, key, TYPICAL)[1]
    activate(client, key, disk(1))
    release(client, key, disk(1))
    clock.now += datetime.timedelta(days=1)
    record = client.get(f"/api/v1/orders/{number}", headers=shop).get_json()
    assert record == client.get("/api/v1/orders?reference=SHOP-1001", headers=shop).get_json()
    machines = record.pop("machines")
    assert record == {"order_number": number, "reference": "SHOP-1001", "product": "Acme CAD",
                      "customer": {"name": "Example Ltd.", "email": "it@example.com"}, "seats": 2, "seats_used": 1,
                      "expires": None, "transfers": 1, "transfers_left": 0, "features": ["plot"], "state": "active"}
    assert [(m["id"], m["code"], m["state"], m["first_seen"]) for m in machines] == [
        (first["machine"], TYPICAL, "active", "2026-12-15T09:00:00Z"),
        (first["machine"] + 1, disk(1), "released", "2026-12-15T09:00:00Z")]

    def patch(change, token=shop):
        answer = client.patch(f"/api/v1/orders/{number}", json=change, headers=token)
        return answer.status_code, answer.get_json()

    status, changed = patch({"seats": 5, "expires": "2027-12-31", "transfers": 3, "features": ["plot", "render"]})
    assert status == 200 and (changed["seats"], changed["expires"], changed["transfers"], changed["features"]) == (
        5, "2027-12-31", 3, ["plot", "render"])
    licence = wren.check_licence(renew(client, first["licence"], TYPICAL)[1]["licence"], desk.public_key).licence
    assert (licence.expires, licence.fields["features"]) == (datetime.date(2027, 12, 31), "plot,render")
    activate(client, key, disk(2))
    for change, status, says in [
        ({"seats": 1}, 409, "has 2 active machines: release or retire 1 of them"),
        ({"seats": 0}, 400, "1 to 100000 seats"),
        ({"seats": "5"}, 400, "seats: a number"),
        ({"expires": "soon"}, 400, "expires: a date"),
        ({"features": ["engrave"]}, 422, "sells no feature engrave"),
        ({"colour": "red"}, 400, "(not colour)"),
        ({}, 400, "a change names any of"),
    ]:
        got, answer = patch(change)
        assert got == status and says in answer["error"], (change, answer)
    assert patch({"seats": 2}, token={})[0] == 401
    assert patch({"seats": 2}, token={"Authorization": "Bearer wren-shop-made-up"})[0] == 401
    assert patch({"seats": 2}, token={"Authorization": f"Bearer {desk.add_token('staff')}"})[0] == 200, \
        "staff's own tools manage orders too"
    for path in ("/api/v1/orders/W-NOTHING", "/api/v1/orders?reference=SHOP-NONE"):
        assert client.get(path, headers=shop).status_code == 404
    assert client.get("/api/v1/orders", headers=shop).status_code == 400
    assert client.get(f"/api/v1/orders/{number}").status_code == 401

    # A refund: the machines retired, the reason kept from the customer, every path refused.
    assert post(client, shop, {}, path=f"/api/v1/orders/{number}/end")[0] == 400
    status, ended = post(client, shop, {"reason": "refund, ticket 4711"}, path=f"/api/v1/orders/{number}/end")
    assert status == 200 and ended["state"] == "ended" and ended["seats_used"] == 0
    assert {m["state"] for m in ended["machines"]} == {"retired", "released"}
    refused = [activate(client, key, TYPICAL), renew(client, first["licence"], TYPICAL), release(client, key, TYPICAL),
               patch({"seats": 9}), post(client, shop, {"reason": "again"}, path=f"/api/v1/orders/{number}/end")]
    assert [status for status, _ in refused] == [403, 403, 403, 403, 409]
    assert all("this order has ended" in answer["error"] for _, answer in refused[:4])
    assert not any("4711" in answer["error"] for _, answer in refused)
    assert "4711" in desk.audit_log(action="order ended")[0].after


def test_orders_are_listed_by_product_and_by_any_part_of_the_customer_in_any_case(desk):
    desk.add_product("Acme CAD")
    first = desk.add_order("Acme Editor", seats=1, customer="Example Ltd.", email="IT@example.com")[0]
    second = desk.add_order("Acme CAD", seats=1, customer="Other 100%_plc")[0]
    assert [o.number for o in desk.order_list()] == [second, first]
    assert [o.number for o in desk.order_list(customer="EXAMPLE")] == [first]
    assert [o.number for o in desk.order_list(customer="it@Example")] == [first]
    assert [o.number for o in desk.order_list(customer="100%_")] == [second]
    assert [o.number for o in desk.order_list(customer="0%_p")] == [second] and desk.order_list(customer="%") == [
        desk.order_list()[0]]
    assert [o.number for o in desk.order_list(product="Acme Editor")] == [first]


def test_releases_at_once_with_one_transfer_left_free_one_seat(desk):
    number, key = desk.add_order("Acme Editor", seats=2, transfers=1)
    desk.activate(key, TYPICAL)
    desk.activate(key, other_computer(1))
    released = at_once(2, lambda i: desk.release(key, (TYPICAL, other_computer(1))[i]))
    assert sorted(r.outcome for r in released) == ["queued", "released"]
    assert desk.order_record(number)["seats_used"] == 1


def test_an_ended_order_is_refused_on_every_staff_path(desk):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    machine = desk.activate(key, TYPICAL).machine
    request = desk.activate(key, disk(1)).request
    assert desk.end_order(number, "charge-back", "staff:sam") == 1
    assert desk.waiting_requests() == [], "its waiting requests are denied with it"
    attempts = [lambda: desk.issue_for(number, disk(2), "staff:sam"), lambda: desk.approve(request, "staff:sam"),
                lambda: desk.change_order(number, "staff:sam", seats=3), lambda: desk.reissue(machine, "staff:sam"),
                lambda: desk.retire(machine, "again", "staff:sam"), lambda: desk.activate(key, disk(3))]
    for attempt in attempts:
        with pytest.raises(DeskError) as refused:
            attempt()
        assert refused.value.status in (403, 409), refused.value.message
    with pytest.raises(DeskError, match="reason: why the order ends"):
        desk.end_order(desk.add_order("Acme Editor", seats=1)[0], " ", "staff:sam")
