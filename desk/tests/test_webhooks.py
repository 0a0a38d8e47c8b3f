"""Events written with their change and delivered to a real HTTP endpoint on loopback: signed, once, again after a
failure until delivered, in order for each order, never after a change that rolled back. Every wait for a retry
is the clock of the test moved on."""

import datetime
import json
import os
import random
import re
import subprocess
import threading

import pytest
import sqlalchemy as sa

import wren
from wren_desk import outbox, schema, webhooks
from wren_desk.deliverer import Deliverer
from wren_desk.errors import DeskError

from conftest import ROOT, TYPICAL, disk, free_loopback_port
from serving import PATIENCE, wait_for
from telling import Receiver, documented_receiver

verified = documented_receiver()


def deliverer_of(desk):
    return Deliverer(desk, jitter=random.Random(7))


def seconds(clock):
    return clock.now.replace(tzinfo=datetime.timezone.utc).timestamp()


def later(clock, **wait):
    clock.now += datetime.timedelta(**wait)


def delivery_rows(desk):
    with desk.engine.connect() as connection:
        return connection.execute(sa.select(schema.deliveries).order_by(schema.deliveries.c.id)).all()


def test_every_change_is_told_once_signed_with_its_secret(desk, clock, receiver):
    _, secret = desk.add_webhook(receiver.url + "/hook")
    number, key = desk.add_order("Acme Editor", 1, "Ada", "ada@example.com")
    first = desk.activate(key, TYPICAL)
    desk.activate(key, TYPICAL)
    desk.renew(first.licence, TYPICAL)
    moved = desk.activate(key, disk(1))  # the year's one transfer
    waiting = desk.activate(key, disk(2))
    desk.approve(waiting.request, "staff:ada")
    denied = desk.activate(key, disk(3))
    desk.deny(denied.request, "one machine a person", "staff:ada", note="ticket 4711, chargeback risk")
    approved = desk.activate(key, disk(2)).machine  # the machine staff approved, reissued
    desk.reissue(approved, "staff:ada")
    desk.retire(moved.machine, "refund", "staff:ada")
    desk.change_order(number, "staff:ada", seats=5)
    assert deliverer_of(desk).deliver_due() == 15 + 4, "and the customer's mails"
    assert [event["type"] for event in receiver.events()] == [
        "order.created", "machine.activated", "machine.reissued", "licence.renewed", "machine.transferred",
        "request.queued", "order.changed", "machine.activated", "request.approved", "request.queued",
        "request.denied", "machine.reissued", "machine.reissued", "machine.retired", "order.changed"]
    for request, event in zip(receiver.received, receiver.events()):
        assert request["headers"]["Content-Type"] == "application/json" and request["path"] == "/hook"
        assert verified(secret, request["headers"]["Wren-Signature"], request["body"], now=seconds(clock))
        assert set(event) == {"id", "type", "created", "data"} and event["created"] == "2026-12-15T09:00:00Z"
        assert event["data"]["order"] == {"number": number, "reference": None}
        text = request["body"].decode()
        assert key not in text and first.licence not in text and secret not in text and "4711" not in text
    events = receiver.events()
    assert len({event["id"] for event in events}) == 15
    assert [event["data"]["machine"]["id"] for event in events[11:13]] == [approved, approved]
    assert events[1]["data"]["machine"] == {"id": first.machine, "code": TYPICAL}
    assert events[4]["data"]["replaces"] == {"id": first.machine}
    assert events[10]["data"]["reason"] == "one machine a person"
    assert deliverer_of(desk).deliver_due() == 0
    later(clock, days=4)
    assert deliverer_of(desk).deliver_due() == 0 and len(receiver.received) == 15, "delivered once, never again"


def test_a_release_and_the_end_of_an_order_are_told(desk, receiver):
    desk.add_webhook(receiver.url, ["machine.released", "order.ended"])
    number, key = desk.add_order("Acme Editor", 2, transfers=1)
    released = desk.activate(key, TYPICAL)
    kept = desk.activate(key, disk(1))
    desk.release(key, TYPICAL)
    desk.end_order(number, "refund, ticket 4711", "shop")
    deliverer_of(desk).deliver_due()
    events = receiver.events()
    assert [(event["type"], event["data"]["order"]["number"]) for event in events] == [
        ("machine.released", number), ("order.ended", number)]
    assert events[0]["data"]["machine"] == {"id": released.machine, "code": TYPICAL}
    assert events[0]["data"]["seats_free"] == 1
    assert events[1]["data"]["machines_retired"] == [{"id": kept.machine, "code": disk(1)}]
    assert "4711" not in receiver.received[1]["body"].decode(), "staff's reason stays with staff"


def test_an_endpoint_gets_only_the_events_it_takes(desk, receiver):
    desk.add_webhook(receiver.url, ["machine.activated"])
    _, key = desk.add_order("Acme Editor", 1)
    desk.activate(key, TYPICAL)
    desk.activate(key, TYPICAL)
    deliverer_of(desk).deliver_due()
    assert [event["type"] for event in receiver.events()] == ["machine.activated"]
    with pytest.raises(DeskError, match="no such event: machine.stolen"):
        desk.add_webhook(receiver.url, ["machine.stolen"])


def test_500_twice_then_200_is_sent_three_times_and_then_never_again(desk, clock, receiver):
    receiver.answers = [500, 500]
    desk.add_webhook(receiver.url)
    desk.add_order("Acme Editor", 1)
    deliverer = deliverer_of(desk)
    assert deliverer.deliver_due() == 1
    assert deliverer.deliver_due() == 0, "not before its wait"
    later(clock, seconds=5)
    assert deliverer.deliver_due() == 1
    later(clock, seconds=29)
    assert deliverer.deliver_due() == 0
    later(clock, seconds=1)
    assert deliverer.deliver_due() == 1
    for wait in (5, 30, 120, 3600, 4 * 86400):
        later(clock, seconds=wait)
        assert deliverer.deliver_due() == 0
    assert len(receiver.received) == 3 and len({event["id"] for event in receiver.events()}) == 1
    (row,) = delivery_rows(desk)
    assert (row.status, row.attempts, row.last_status, row.last_error) == ("delivered", 3, 200, None)


def test_an_endpoint_down_for_the_first_tries_gets_the_event_once_it_listens(desk, clock):
    port = free_loopback_port()
    desk.add_webhook(f"http://127.0.0.1:{port}/hook")
    desk.add_order("Acme Editor", 1)
    deliverer = deliverer_of(desk)
    deliverer.deliver_due()
    later(clock, seconds=5)
    deliverer.deliver_due()
    (row,) = delivery_rows(desk)
    assert row.status == "pending" and row.attempts == 2 and "refused" in row.last_error.lower()
    listening = Receiver(port=port)
    try:
        later(clock, seconds=30)
        assert deliverer.deliver_due() == 1
        assert [event["type"] for event in listening.events()] == ["order.created"]
        assert delivery_rows(desk)[0].status == "delivered"
    finally:
        listening.close()


def test_a_delivery_that_never_succeeds_fails_after_three_days_and_staff_deliver_it_again(desk, clock, receiver):
    receiver.answers = [503] * 100
    desk.add_webhook(receiver.url)
    desk.add_order("Acme Editor", 1)
    deliverer, started, waits = deliverer_of(desk), clock.now, []
    deliverer.deliver_due()
    while (row := delivery_rows(desk)[0]).status == "pending":
        waits.append((row.next_at - clock.now).total_seconds())
        clock.now = row.next_at
        assert deliverer.deliver_due() == 1
    assert row.status == "failed" and row.last_status == 503
    assert waits[:3] == [5, 30, 120] and max(waits) <= 6 * 3600
    assert datetime.timedelta(days=3) - datetime.timedelta(hours=6) <= clock.now - started <= \
        datetime.timedelta(days=3)
    tries = len(receiver.received)
    later(clock, days=1)
    assert deliverer.deliver_due() == 0 and len(receiver.received) == tries
    receiver.answers = []
    desk.deliver_again(row.id, "staff:ada")
    assert deliverer.deliver_due() == 1 and delivery_rows(desk)[0].status == "delivered"
    with pytest.raises(DeskError, match="was delivered"):
        desk.deliver_again(row.id, "staff:ada")


def test_an_event_being_retried_holds_back_its_orders_later_events_to_that_endpoint(desk, clock, receiver):
    receiver.answers = [500]
    desk.add_webhook(receiver.url)
    first, _ = desk.add_order("Acme Editor", 1)
    second, _ = desk.add_order("Acme Editor", 1)
    desk.change_order(first, "staff:ada", seats=2)
    deliverer = deliverer_of(desk)
    deliverer.deliver_due()
    told = [(event["type"], event["data"]["order"]["number"]) for event in receiver.events()]
    assert told == [("order.created", first), ("order.created", second)], "the other order goes on"
    later(clock, seconds=5)
    deliverer.deliver_due()
    told = [(event["type"], event["data"]["order"]["number"]) for event in receiver.events()]
    assert told[2:] == [("order.created", first), ("order.changed", first)]


def test_a_redirect_is_not_followed_and_not_delivered(desk, receiver):
    elsewhere = Receiver()
    try:
        receiver.answers = [302]
        desk.add_webhook(receiver.url)
        desk.add_order("Acme Editor", 1)
        deliverer_of(desk).deliver_due()
        (row,) = delivery_rows(desk)
        assert (row.status, row.last_status) == ("pending", 302) and len(receiver.received) == 1
        assert elsewhere.received == []
    finally:
        elsewhere.close()


def test_the_documented_receiver_refuses_forged_and_stale_signatures(desk, clock, receiver):
    _, secret = desk.add_webhook(receiver.url)
    desk.add_order("Acme Editor", 1)
    deliverer_of(desk).deliver_due()
    (request,) = receiver.received
    header, body, now = request["headers"]["Wren-Signature"], request["body"], seconds(clock)
    timestamp = int(header.split(",")[0][2:])
    cases = [
        (secret, header, body, now, True),
        (secret, header, body, now + 300, True),
        (secret, header, body.replace(b"order.created", b"order.changed"), now, False),
        ("whsec_" + "A" * 43, header, body, now, False),
        (secret, header, body, now + 301, False),
        (secret, webhooks.signature(secret, timestamp - 3600, body), body, now, False),
        (secret, header.replace("t=", "t=1"), body, now, False),
        (secret, header.split(",")[0], body, now, False),
        (secret, "", body, now, False),
    ]
    for key, given, sent, at, expected in cases:
        assert verified(key, given, sent, now=at) is expected, (given, at)



def test_the_documented_openssl_line_gives_the_signature(desk, receiver, tmp_path):
    _, secret = desk.add_webhook(receiver.url)
    desk.add_order("Acme Editor", 1)
    deliverer_of(desk).deliver_due()
    (request,) = receiver.received
    timestamp, v1 = (part.split("=", 1)[1] for part in request["headers"]["Wren-Signature"].split(","))
    line = re.search(r"`(printf '%s\.' .*? openssl dgst .*?)`", (ROOT / "docs" / "desk.md").read_text()).group(1)
    (tmp_path / "body.json").write_bytes(request["body"])
    done = subprocess.run(["bash", "-c", line], cwd=tmp_path, capture_output=True, text=True, check=True,
                          env={"PATH": os.environ["PATH"], "t": timestamp, "SECRET": secret})
    assert done.stdout.split()[-1] == v1


def test_the_secret_is_shown_once_and_kept_only_encrypted(desk):
    webhook_id, secret = desk.add_webhook("https://shop.example/wren")
    assert secret.startswith("whsec_") and len(secret) >= 40
    with desk.engine.connect() as connection:
        stored = connection.execute(sa.select(schema.webhooks)).one()
        audit = connection.execute(sa.select(schema.audit.c.after)).scalars().all()
    assert secret not in json.dumps([list(map(str, stored))] + audit)
    assert desk.webhook_secret(webhook_id) == secret
    assert [tuple(row) for row in desk.webhook_list()] == [(webhook_id, "https://shop.example/wren", "")]
    with pytest.raises(DeskError, match="does not open"):
        webhooks.SecretBox(wren.key_pair().secret_key).open(stored.secret)  # another desk's key


@pytest.mark.parametrize("url, hosts, accepted", [
    ("https://shop.example/wren", (), True),
    ("http://127.0.0.1:8080/hook", (), True),
    ("http://[::1]/hook", (), True),
    ("http://localhost/hook", (), True),
    ("http://shop.example/wren", (), False),
    ("http://hooks.lan/wren", ("hooks.lan",), True),
    ("http://HOOKS.lan/wren", ("hooks.lan",), True),
    ("http://other.lan/wren", ("hooks.lan",), False),
    ("https://user:password@shop.example/wren", (), False),
    ("ftp://shop.example/wren", (), False),
    ("file:///etc/passwd", (), False),
    ("https:///nohost", (), False),
    ("https://shop.example/a b", (), False),
])
def test_only_https_or_http_to_loopback_or_a_named_host_is_accepted(url, hosts, accepted):
    if accepted:
        assert webhooks.check_url(url, hosts) == url
    else:
        with pytest.raises(DeskError) as refusal:
            webhooks.check_url(url, hosts)
        assert refusal.value.status == 400


def test_a_change_that_rolls_back_tells_nothing(desk, receiver, monkeypatch):
    desk.add_webhook(receiver.url)
    number, key = desk.add_order("Acme Editor", 1, "Ada", "ada@example.com", transfers=0)
    desk.activate(key, TYPICAL)
    told = len(delivery_rows(desk))

    def failing(*arguments):
        raise RuntimeError("the disk failed")

    # The event of the queued request is written, then its mail fails: the whole transaction rolls back.
    monkeypatch.setattr(outbox, "write_mail", failing)
    with pytest.raises(RuntimeError):
        desk.activate(key, disk(1))
    with pytest.raises(DeskError):  # and a refused activation tells nothing either
        desk.activate(key, "not a code")
    with desk.engine.connect() as connection:
        assert connection.execute(sa.select(sa.func.count()).select_from(schema.requests)).scalar_one() == 0
        assert connection.execute(sa.select(schema.outbox.c.type).order_by(schema.outbox.c.id)).scalars().all() \
            == ["order.created", "machine.activated"]
    assert len(delivery_rows(desk)) == told


def test_a_removed_endpoint_gets_nothing_more(desk, receiver):
    webhook_id, _ = desk.add_webhook(receiver.url)
    desk.add_order("Acme Editor", 1)
    desk.remove_webhook(webhook_id)
    desk.add_order("Acme Editor", 1)
    assert deliverer_of(desk).deliver_due() == 0 and receiver.received == []
    assert [row.status for row in delivery_rows(desk)] == ["failed"] and desk.webhook_list() == []
    with pytest.raises(DeskError, match="no webhook"):
        desk.remove_webhook(webhook_id)


def test_an_endpoint_that_does_not_answer_in_time_is_tried_again(desk, clock):
    silent = Receiver(hold=True)  # takes the request and never answers
    try:
        desk.add_webhook(silent.url)
        desk.add_order("Acme Editor", 1)
        Deliverer(desk, timeout=0.2).deliver_due()
        (row,) = delivery_rows(desk)
        assert row.status == "pending" and row.claimed_until is None and "timed out" in row.last_error
    finally:
        silent.close()


def test_a_deliverer_waiting_on_a_slow_endpoint_keeps_its_claim(desk, clock):
    slow = Receiver(hold=True)
    try:
        desk.add_webhook(slow.url)
        desk.add_order("Acme Editor", 1)
        sending = threading.Thread(target=Deliverer(desk, renew_every=0.01).deliver_due)
        sending.start()
        assert slow.arrived.wait(PATIENCE)
        first_claim = delivery_rows(desk)[0].claimed_until
        clock.now = first_claim  # the claim as first made has run out
        wait_for(lambda: delivery_rows(desk)[0].claimed_until > first_claim, "the claim renewed while it sends")
        assert deliverer_of(desk).deliver_due() == 0, "no other deliverer sends it meanwhile"
        slow.release.set()
        sending.join(PATIENCE)
        assert delivery_rows(desk)[0].status == "delivered" and len(slow.received) == 1
    finally:
        slow.close()
