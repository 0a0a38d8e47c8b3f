"""A customer's personal data: erased on request with the books still adding up, pruned after the retention, and
exported for a subject access request; the access log's client addresses only when the vendor asks for them."""

import datetime
import json
import logging

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema
from wren_desk.errors import DeskError

from conftest import OTHER_ADDRESS, TYPICAL, disk
from test_pages import app, log_in, post_form  # noqa: F401  (app: the pages' fixture)
from test_store_and_commands import run_desk

ADDRESS = "192.168.1.20"  # the address piece of TYPICAL and disk(n)
BOOKS = (schema.customers, schema.orders, schema.machines, schema.licences, schema.requests, schema.audit)


def books(desk) -> dict:
    """How many of each record the desk keeps, and how many seats its orders hold and use."""
    with desk.engine.connect() as connection:
        counted = {table.name: connection.execute(sa.select(sa.func.count()).select_from(table)).scalar_one()
                   for table in BOOKS}
        counted["seats"] = connection.execute(sa.select(sa.func.sum(schema.orders.c.seats))).scalar_one()
        counted["seats used"] = connection.execute(sa.select(sa.func.count()).select_from(schema.machines).where(
            schema.machines.c.retired_at.is_(None))).scalar_one()
    return counted


def audit_addresses(desk) -> list:
    """The address piece of every code the audit keeps a copy of, in the order of the entries."""
    with desk.engine.connect() as connection:
        entries = connection.execute(sa.select(schema.audit.c.before, schema.audit.c.after)
                                     .order_by(schema.audit.c.id)).all()
    return [wren.decode(record["code"]).pieces[wren.Piece.IP_ADDRESS] for entry in entries for record in
            (json.loads(side) for side in entry if side) if isinstance(record, dict) and "code" in record]


def everything_stored(desk) -> str:
    """Every text of every table, to look for what should be gone."""
    with desk.engine.connect() as connection:
        return json.dumps([[list(row) for row in connection.execute(sa.select(table)).all()]
                           for table in schema.metadata.sorted_tables], default=str)


@pytest.fixture
def two_customers(desk, client):
    """Ada (two orders, machines, a waiting request, a transfer and a refused renewal) and Bo (one machine)."""
    ada = desk.add_customer("Ada Lovelace", "ada@example.com", "staff:sam")
    first, first_key = desk.add_order("Acme Editor", seats=1, transfers=1, customer_id=ada)
    second, second_key = desk.add_order("Acme Editor", seats=1, transfers=0, customer_id=ada)
    licence = desk.activate(first_key, TYPICAL).licence
    desk.activate(first_key, disk(1))                   # a transfer: TYPICAL retired
    desk.activate(second_key, disk(2))
    desk.activate(second_key, disk(3))                  # waits for staff
    client.post("/api/v1/renewals", json={"licence": licence, "code": TYPICAL})  # refused: moved away
    _, bo_key = desk.add_order("Acme Editor", seats=1, customer="Bo", email="bo@example.com")
    bo = desk.activate(bo_key, disk(9))
    return {"ada": ada, "orders": (first, second), "keys": (first_key, second_key), "bo": bo}


def test_an_erased_customer_leaves_no_name_mail_or_address_and_the_books_still_add_up(desk, two_customers):
    ada = two_customers["ada"]
    before = books(desk)
    assert set(audit_addresses(desk)) == {ADDRESS}
    bo_before = desk.machine_view(two_customers["bo"].machine)["machine"].code
    erased = desk.erase_customer(ada, "staff:ada")
    assert erased == {"orders": 2, "machines": 3, "requests": 1, "licences": 3, "mails": 1}
    assert books(desk) == {**before, "audit": before["audit"] + 1}, "only the erasure's own entry is new"
    stored = everything_stored(desk)
    assert "Ada Lovelace" not in stored and "ada@example.com" not in stored
    view = desk.customer_view(ada)["customer"]
    assert (view.name, view.email) == (f"erased customer {ada}", "") and view.erased_at is not None
    # The mail that told Ada her request waits was never sent (no mail server here): it never will be now.
    with desk.engine.connect() as connection:
        mails = connection.execute(sa.select(schema.deliveries).where(schema.deliveries.c.mail_to.isnot(None))).all()
    assert [(m.status, m.mail_to) for m in mails] == [("failed", "")]
    with pytest.raises(DeskError, match="erased"):
        desk.deliver_again(mails[0].id, "staff:ada")
    with desk.engine.connect() as connection:
        codes = connection.execute(sa.select(schema.machines.c.code, schema.machines.c.address).where(
            schema.machines.c.order_id != desk.order_view(desk.order_list(customer="Bo")[0].number)["order"].id)
        ).all()
        texts = connection.execute(sa.select(schema.licences.c.text)).scalars().all()
    assert {address for _, address in codes} == {"0.0.0.0"}
    assert all(wren.decode(code).pieces[wren.Piece.IP_ADDRESS] == "0.0.0.0" for code, _ in codes)
    assert sorted(audit_addresses(desk)) == ["0.0.0.0"] * 5 + [ADDRESS], "the audit's copies blanked, but Bo's"
    assert texts.count("") == 3 and len(texts) == 4
    assert desk.machine_view(two_customers["bo"].machine)["machine"].code == bo_before, "Bo keeps his"
    # The seats still hold: the machine is found again (the product tolerates the address) and renews.
    again = desk.activate(two_customers["keys"][1], disk(2))
    assert again.outcome == "reissued" and wren.check_licence(again.licence, desk.public_key).licence.licensee == \
        f"erased customer {ada}"
    with pytest.raises(DeskError, match="erased already"):
        desk.erase_customer(ada, "staff:ada")
    with pytest.raises(DeskError, match="there is no customer 999"):
        desk.erase_customer(999, "staff:ada")
    with pytest.raises(DeskError, match="was erased with its customer's data"):
        desk.licence_text(1)


def test_erasure_by_command_by_mail_address_and_a_subject_access_export(tmp_path):
    state = str(tmp_path / "state")
    assert run_desk("init", "--state", state, "--no-passphrase").returncode == 0
    run_desk("product", "add", "Acme Editor", "--state", state)
    for _ in range(2):
        run_desk("order", "add", "--state", state, "--product", "Acme Editor", "--seats", "1", "--customer",
                 "Ada Lovelace", "--email", "Ada@Example.com")
    exported = run_desk("export", "--state", state, "--customer", "1")
    assert exported.returncode == 0, exported.stderr
    record = json.loads(exported.stdout)
    assert record["customer"]["name"] == "Ada Lovelace" and len(record["orders"]) == 1
    assert "key_hash" not in record["orders"][0] and record["audit"][0]["action"] == "order added"
    for arguments, says in [(["nobody@example.com"], "there is no customer nobody@example.com"),
                            (["Ada"], "by their number or their e-mail address")]:
        refused = run_desk("customer", "erase", *arguments, "--state", state)
        assert refused.returncode == 2 and says in refused.stderr, refused.stderr
    erased = run_desk("customer", "erase", "ada@example.com", "--state", state)
    assert erased.returncode == 0 and erased.stderr.count("erased: 1 orders") == 2, erased.stderr
    assert json.loads(run_desk("export", "--state", state, "--customer", "2").stdout)["customer"]["name"] == \
        "erased customer 2"
    assert "there is no customer 7" in run_desk("export", "--state", state, "--customer", "7").stderr
    assert "removed what was older than 400 days" in run_desk("prune", "--state", state).stderr


def test_staff_erase_a_customer_after_a_confirmation_page_admins_alone(desk, app, two_customers):
    passwords = {"admin": desk.add_staff("ada", "admin"), "support": desk.add_staff("sam", "support")}
    ada = two_customers["ada"]
    support = app.test_client()
    log_in(support, "sam", passwords["support"])
    assert "Ada Lovelace" in support.get(f"/staff/customers/{ada}").get_data(as_text=True)
    assert support.get(f"/staff/customers/{ada}/erase").status_code == 403
    admin = app.test_client()
    log_in(admin, "ada", passwords["admin"])
    page = f"/staff/customers/{ada}/erase"
    confirm = admin.get(page).get_data(as_text=True)
    assert "3 machine(s) and 1 request(s)" in confirm and 'id="confirm-erase"' in confirm
    refused = post_form(support, page, {}, page_path=f"/staff/customers/{ada}")
    assert refused.status_code == 403 and desk.customer_view(ada)["customer"].erased_at is None
    done = post_form(admin, page, {})
    assert done.status_code == 200 and f"Customer {ada} erased: 2 orders, 3 machines" in done.get_data(as_text=True)
    assert "Ada Lovelace" not in admin.get(f"/staff/customers/{ada}").get_data(as_text=True)
    assert desk.audit_log(action="customer erased")[0].who == "staff:ada"


def test_prune_removes_what_outlived_the_retention_and_keeps_the_books(desk, client, clock):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0, customer="Ada", email="ada@example.com")
    old = desk.activate(key, TYPICAL).machine
    denied = desk.activate(key, disk(1)).request
    desk.deny(denied, "not this one", "staff:sam")
    assert desk.activate(key, disk(2)).outcome == "queued"  # and waits on, stale
    desk.retire(old, "refund", "staff:sam")
    client.post("/api/v1/orders", json={}, headers={"Authorization": "Bearer wren-shop-guessed"})  # audited
    clock.now += datetime.timedelta(days=300)
    recent = desk.activate(key, disk(3)).machine
    desk.retire(recent, "refund", "staff:sam")
    fresh = desk.activate(key, disk(4)).machine
    assert desk.prune() == {"licences": 0, "machines": 0, "requests": 0, "addresses": 0}, "nothing is 400 days old"
    before = books(desk)
    clock.now += datetime.timedelta(days=101)
    pruned = desk.prune()
    assert pruned == {"licences": 1, "machines": 1, "requests": 2, "addresses": 1}
    assert books(desk) == {**before, "requests": before["requests"] - 2, "audit": before["audit"] + 1}
    assert desk.machine_view(old)["machine"].code == "" and desk.machine_view(old)["pieces"] == []
    assert desk.machine_view(recent)["machine"].code == disk(3), "retired 300 days ago: kept"
    assert desk.machine_view(fresh)["machine"].code == disk(4), "active: kept"
    assert not [entry for entry in desk.audit_log() if entry.subject.startswith("address 127.")]
    assert desk.prune() == {"licences": 0, "machines": 0, "requests": 0, "addresses": 0}, "once"
    # Once a day, whichever worker asks: the second asking in the day prunes nothing.
    assert desk.prune_due() is not None and desk.prune_due() is None


def test_a_served_desk_prunes_once_a_day_after_an_answer(desk, clock):
    from wren_desk.app import create_app
    _, key = desk.add_order("Acme Editor", seats=1)
    old = desk.activate(key, TYPICAL).machine
    desk.retire(old, "refund", "staff:sam")
    clock.now += datetime.timedelta(days=401)

    def answered(app):
        answer = app.test_client().get("/healthz")
        answer.close()  # as a WSGI server closes each answer once it is sent
        return answer.status_code

    assert answered(create_app(desk)) == 200
    assert desk.machine_view(old)["machine"].code == TYPICAL, "an app that does not prune daily leaves it"
    assert answered(create_app(desk, prune_daily=True)) == 200
    assert desk.machine_view(old)["machine"].code == "" and len(desk.audit_log(action="pruned")) == 1
    answered(create_app(desk, prune_daily=True))
    assert len(desk.audit_log(action="pruned")) == 1, "another worker the same day prunes nothing"


@pytest.mark.parametrize("setting, logged", [(True, True), (False, False), (None, False)])
def test_the_access_log_names_clients_only_when_the_vendor_asks(monkeypatch, setting, logged):
    from wren_desk import serve
    lines = []
    logger = serve.JsonLogger.__new__(serve.JsonLogger)
    logger.cfg = type("Config", (), {"accesslog": "-", "logconfig": None, "logconfig_dict": None, "syslog": False})()
    logger.access_log = logging.getLogger("wren-desk-test-access")
    monkeypatch.setattr(logger.access_log, "info", lines.append)
    monkeypatch.setattr(serve.JsonLogger, "client_addresses", setting is True)
    response = type("Response", (), {"status": "200 OK", "sent": 12})()
    logger.access(response, None, {"REMOTE_ADDR": "203.0.113.7", "REQUEST_METHOD": "GET", "PATH_INFO": "/"},
                  datetime.timedelta(seconds=0.01))
    assert ("203.0.113.7" in lines[0]) is logged and json.loads(lines[0])["path"] == "/"


def test_an_erasure_blanks_the_address_of_a_code_whatever_it_was(desk):
    _, key = desk.add_order("Acme Editor", seats=2, customer="Ada", email="ada@example.com")
    desk.activate(key, OTHER_ADDRESS)
    desk.erase_customer(1, "staff:ada")
    assert desk.order_record(desk.order_list()[0].number)["machines"][0]["code"] == wren.blank_address(TYPICAL)
