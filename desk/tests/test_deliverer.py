"""The deliverer as it runs: the webhook commands, `wren-desk deliver` killed with SIGKILL mid-delivery, `wren-desk
serve` delivering beside its workers, and two deliverers on one PostgreSQL. Every wait is for a state: a request
arrived, a row settled."""

import contextlib
import datetime
import os
import signal
import subprocess
import threading

import sqlalchemy as sa

from wren_desk import schema, state, store
from wren_desk.deliverer import Deliverer
from wren_desk.desk import Desk

import local_postgresql
from conftest import TYPICAL
from serving import ENVIRONMENT, PATIENCE, Served, make_desk, run_desk, wait_for
from telling import Receiver, documented_receiver

verified = documented_receiver()


def deliveries_of(folder):
    engine = store.engine_for(state.settings(str(folder))["database"])
    try:
        with engine.connect() as connection:
            return connection.execute(sa.select(schema.deliveries).order_by(schema.deliveries.c.id)).all()
    finally:
        engine.dispose()


def test_the_webhook_commands_show_the_secret_once_and_ping_the_endpoint(tmp_path, receiver):
    folder = tmp_path / "state"
    make_desk(folder)
    added = run_desk("webhook", "add", receiver.url + "/hook", "--event", "machine.activated", "--event",
                     "request.queued", "--state", str(folder))
    shown = dict(line.split(" ", 1) for line in added.stdout.splitlines())
    secret = shown["secret"]
    assert shown["webhook"] == "1" and secret.startswith("whsec_") and "shown this once" in added.stderr
    assert secret.encode() not in (folder / "desk.sqlite3").read_bytes() + (folder / "desk.conf").read_bytes()
    listed = run_desk("webhook", "list", "--state", str(folder)).stdout
    assert listed == f"1 {receiver.url}/hook machine.activated,request.queued\n" and secret not in listed
    pinged = run_desk("webhook", "test", "1", "--state", str(folder))
    assert "took the ping" in pinged.stderr
    (request,) = receiver.received
    assert receiver.events()[0]["type"] == "ping"
    assert verified(secret, request["headers"]["Wren-Signature"], request["body"])
    receiver.answers = [500]
    refused = run_desk("webhook", "test", "1", "--state", str(folder), check=False)
    assert refused.returncode == 1 and "not delivered: answered 500" in refused.stderr
    for arguments, words in ((["add", "http://shop.example/hook"], "webhook_hosts"),
                             (["add", "https://shop.example/hook", "--event", "machine.stolen"], "invalid choice"),
                             (["test", "7"], "no webhook 7"), (["remove", "7"], "no webhook 7")):
        done = run_desk("webhook", *arguments, "--state", str(folder), check=False)
        assert done.returncode == 2 and words in done.stderr, (arguments, done.stderr)
    run_desk("webhook", "remove", "1", "--state", str(folder))
    assert run_desk("webhook", "list", "--state", str(folder)).stdout == ""
    assert [row.status for row in deliveries_of(folder)] == ["delivered", "failed"], "a failed ping is not retried"


def test_a_deliverer_killed_mid_delivery_loses_nothing(tmp_path, database):
    folder = tmp_path / "state"
    make_desk(folder, database=database if database.startswith("postgresql") else None)
    held = Receiver(hold=True)
    try:
        run_desk("webhook", "add", held.url, "--state", str(folder))
        run_desk("order", "add", "--state", str(folder), "--product", "Acme Editor", "--seats", "1")
        process = subprocess.Popen(["/usr/bin/python3", "-m", "wren_desk", "deliver", "--state", str(folder)],
                                   env=ENVIRONMENT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        assert held.arrived.wait(PATIENCE), "the deliverer sent the event"
        process.send_signal(signal.SIGKILL)  # while the endpoint has not answered
        process.wait(PATIENCE)
        (row,) = deliveries_of(folder)
        assert row.status == "pending" and row.claimed_until is not None
        held.release.set()
        desk = state.open_desk(str(folder))
        try:
            claimed_until = row.claimed_until
            before = Deliverer(desk, now=lambda: claimed_until - datetime.timedelta(seconds=1))
            assert before.deliver_due() == 0, "never sent by two at once while the claim runs"
            after = Deliverer(desk, now=lambda: claimed_until)
            assert after.deliver_due() == 1
        finally:
            desk.engine.dispose()
        assert [event["type"] for event in held.events()] == ["order.created"] * 2
        assert len({event["id"] for event in held.events()}) == 1, "the same event again: a receiver drops it"
        assert deliveries_of(folder)[0].status == "delivered"
    finally:
        held.close()


def test_serve_delivers_beside_its_workers_and_stops_its_deliverer(tmp_path, receiver):
    folder = tmp_path / "state"
    made = make_desk(folder)
    run_desk("webhook", "add", receiver.url, "--event", "machine.activated", "--state", str(folder))
    served = Served(folder, tmp_path / "serve.log")
    try:
        status, answer = served.post_json("/api/v1/activations", {"order_key": made["order_key"], "code": TYPICAL})
        assert status == 201
        wait_for(lambda: receiver.received, "the activation's event at the endpoint")
        event = receiver.events()[0]
        assert event["type"] == "machine.activated" and event["data"]["machine"]["id"] == answer["machine"]
        wait_for(lambda: deliveries_of(folder)[0].status == "delivered", "the delivery settled")
    finally:
        served.stop()
    # serve's deliverer ends with it: nothing is left running with its state folder.
    wait_for(lambda: not _deliverers_of(folder), "the deliverer stopped")


def test_the_deliverer_of_a_serve_killed_with_sigkill_stops_by_itself(tmp_path):
    folder = tmp_path / "state"
    make_desk(folder)
    served = Served(folder, tmp_path / "serve.log")
    try:
        delivering = wait_for(lambda: _deliverers_of(folder), "serve's deliverer running")
        os.kill(served.process.pid, signal.SIGKILL)  # the master alone, as an OOM killer would
        served.process.wait(PATIENCE)
        wait_for(lambda: not _deliverers_of(folder), f"the deliverer {delivering} ending without its serve")
    finally:
        with contextlib.suppress(ProcessLookupError):  # the workers too, if they have not ended yet
            os.killpg(served.process.pid, signal.SIGKILL)
        served.process.wait(PATIENCE)
        served.log.close()


def _deliverers_of(folder):
    return [command for command in _commands() if str(folder) in command and " deliver " in command]


def _commands():
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                found.append(file.read().replace(b"\0", b" ").decode(errors="replace"))
        except OSError:
            continue
    return found


def test_two_deliverers_on_one_postgresql_never_send_one_delivery_at_once(postgresql, keys):
    with local_postgresql.new_database(postgresql, "two_deliverers") as url:
        desks = [Desk(store.engine_for(url), keys.secret_key, keys.public_key) for _ in range(2)]
        store.migrate(desks[0].engine)
        both_sending = threading.Barrier(2, timeout=PATIENCE)
        in_flight, most, lock = {}, {}, threading.Lock()
        receiver = Receiver()
        original = receiver.server.RequestHandlerClass.do_POST

        def counted(handler):
            # The first two deliveries wait for each other: both deliverers are mid-delivery at once.
            event_id = handler.headers.get("Wren-Signature")
            with lock:
                in_flight[event_id] = in_flight.get(event_id, 0) + 1
                most[event_id] = max(most.get(event_id, 0), in_flight[event_id])
                first_two = len(most) <= 2
            if first_two:
                both_sending.wait()
            original(handler)
            with lock:
                in_flight[event_id] -= 1

        receiver.server.RequestHandlerClass.do_POST = counted
        try:
            desks[0].add_webhook(receiver.url)
            desks[0].add_product("Acme Editor")
            for _ in range(30):  # thirty orders: no event waits for another
                desks[0].add_order("Acme Editor", 1)
            tried = [0, 0]

            def deliver(index):
                tried[index] = Deliverer(desks[index]).deliver_due()

            threads = [threading.Thread(target=deliver, args=(index,)) for index in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(PATIENCE)
            ids = [event["id"] for event in receiver.events()]
            assert len(ids) == 30 and len(set(ids)) == 30, "each delivered once"
            assert sum(tried) == 30 and min(tried) >= 1, tried
            assert set(most.values()) == {1}
        finally:
            receiver.close()
            for desk in desks:
                desk.engine.dispose()
