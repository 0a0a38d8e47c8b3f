"""The customers' page and the staff pages through the Flask test client: forms with and without their CSRF token,
a damaged code repaired only when confirmed, the download, logins and their lock-out (per client, and the name's
throttle), roles, accounts and tokens changed by admins, and the staff's actions with their audit."""

import datetime
import html
import re

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema
from wren_desk.accounts import FAILED_LOGINS_BEFORE_THROTTLE, LOCK_OUT_SECONDS, THROTTLE_SECONDS
from wren_desk.app import create_app

from conftest import TYPICAL, disk

WRAPPED = TYPICAL[:27] + "\r\n" + TYPICAL[27:]  # as a mail program breaks a long line


def token_of(page) -> str:
    found = re.search(r'name="csrf_token" value="([^"]+)"', page.get_data(as_text=True))
    assert found, "the page has a form with a CSRF token"
    return found.group(1)


def post_form(client, path, fields, page_path=None):
    """Posts a form as a browser would: with the token of the page the form is on."""
    token = token_of(client.get(page_path or path))
    return client.post(path, data={"csrf_token": token, **fields})


@pytest.fixture
def app(desk):
    made = create_app(desk)
    made.config["WTF_CSRF_ENABLED"] = True
    return made


@pytest.fixture
def staff_password(desk):
    return {"admin": desk.add_staff("ada", "admin"), "support": desk.add_staff("sam", "support")}


def log_in(client, name, password):
    return post_form(client, "/staff/login", {"name": name, "password": password})


@pytest.mark.parametrize("pasted", [WRAPPED, "> " + TYPICAL, TYPICAL.replace("-", "\u2014")],
                         ids=["line break", "quoted in a reply", "typographic dash"])
def test_a_customer_confirms_the_repair_of_a_mail_damaged_code_and_downloads_the_licence(desk, app, keys, pasted):
    number, key = desk.add_order("Acme Editor", seats=1)
    customer = app.test_client()
    page = customer.get("/")
    assert page.status_code == 200
    assert "script-src" not in page.headers["Content-Security-Policy"] and "'unsafe-inline'" not in \
        page.headers["Content-Security-Policy"] and "<script" not in page.get_data(as_text=True)

    damaged = post_form(customer, "/", {"order_key": key, "code": pasted})
    text = damaged.get_data(as_text=True)
    assert damaged.status_code == 422 and "changed on its way here" in text and TYPICAL in text
    with desk.engine.connect() as connection:
        assert connection.execute(sa.select(sa.func.count()).select_from(schema.machines)).scalar_one() == 0, \
            "nothing is activated before the customer confirms the repair"

    confirmed = customer.post("/", data={"csrf_token": token_of(damaged), "order_key": key, "code": pasted,
                                         "repair": "yes"})
    assert confirmed.status_code == 201 and "This machine is activated" in confirmed.get_data(as_text=True)
    link = re.search(r'href="(/licences/\d+\.txt)"', confirmed.get_data(as_text=True)).group(1)
    download = customer.get(link)
    assert download.status_code == 200 and "attachment" in download.headers["Content-Disposition"]
    check = wren.check_licence(download.get_data(as_text=True), keys.public_key, product="Acme Editor", code=TYPICAL)
    assert check.holds and check.licence.fields == {"order": number}
    assert app.test_client().get(link).status_code == 404, "another browser cannot fetch the licence by its number"


@pytest.mark.parametrize("fields, status, words", [
    ({"order_key": "wren-order-none", "code": TYPICAL}, 404, "there is no order with this key"),
    ({"code": "hello"}, 422, "not a machine code"),
])
def test_the_customers_page_says_what_went_wrong_and_keeps_what_was_typed(desk, app, fields, status, words):
    _, key = desk.add_order("Acme Editor", seats=1)
    answer = post_form(app.test_client(), "/", {"order_key": key, **fields})
    text = answer.get_data(as_text=True)
    assert answer.status_code == status and words in text and "Traceback" not in text
    assert fields["code"] in text, "the code stays in the form"


def test_a_customer_beyond_the_seats_and_transfers_is_told_staff_will_decide(desk, app):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    customer = app.test_client()
    assert post_form(customer, "/", {"order_key": key, "code": TYPICAL}).status_code == 201
    again = post_form(customer, "/", {"order_key": key, "code": TYPICAL})
    assert again.status_code == 200 and "No seat was used" in again.get_data(as_text=True)
    queued = post_form(customer, "/", {"order_key": key, "code": disk(1)})
    assert queued.status_code == 409 and "waits for us" in queued.get_data(as_text=True)


def test_a_transfer_page_names_the_machine_that_no_longer_holds_a_seat(desk, app, clock):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=1)
    customer = app.test_client()
    first = desk.activate(key, TYPICAL).machine
    clock.now = clock.now.replace(day=20)
    moved = post_form(customer, "/", {"order_key": key, "code": disk(1)})
    assert moved.status_code == 201
    assert f"machine {first} (last seen 2026-12-15) no longer holds a seat" in moved.get_data(as_text=True)


def test_a_customer_frees_the_seat_of_a_machine_on_the_page(desk, app):
    _, key = desk.add_order("Acme Editor", seats=1, transfers=1)
    machine = desk.activate(key, TYPICAL).machine
    customer = app.test_client()
    assert 'id="release-machine"' in customer.get("/").get_data(as_text=True)
    damaged = post_form(customer, "/release", {"order_key": key, "code": "> " + TYPICAL}, page_path="/")
    assert damaged.status_code == 422 and 'id="release-repaired-code">' + TYPICAL in damaged.get_data(as_text=True)
    freed = customer.post("/release", data={"csrf_token": token_of(damaged), "order_key": key,
                                            "code": "> " + TYPICAL, "repair": "yes"})
    assert freed.status_code == 200
    assert f"Machine {machine} no longer holds a seat of your order;\n1 seat of it is free" in \
        freed.get_data(as_text=True)
    missing = post_form(customer, "/release", {"order_key": key, "code": TYPICAL}, page_path="/")
    assert missing.status_code == 404 and "holds no seat of order" in missing.get_data(as_text=True)
    desk.activate(key, disk(1))
    queued = post_form(customer, "/release", {"order_key": key, "code": disk(1)}, page_path="/")
    assert queued.status_code == 409 and "freeing a seat is one" in queued.get_data(as_text=True)


@pytest.mark.parametrize("contact, link", [
    ("support@acme.example", 'href="mailto:support@acme.example"'),
    ("https://acme.example/help", 'href="https://acme.example/help"'),
    ("javascript:alert(1)", None),
    ("our help desk", None),
], ids=["mail", "web", "a script", "words"])
def test_the_customers_pages_say_whose_desk_it_is_and_whom_to_ask(desk, app, contact, link):
    desk.vendor_name, desk.support_contact = "Acme <Tools>", contact
    _, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    customer = app.test_client()
    page = customer.get("/").get_data(as_text=True)
    assert "Acme &lt;Tools&gt; · Licence desk" in page and "Questions about your licence? Ask" in page
    if link:
        assert link in page
    else:
        assert 'id="support">' in page and "href=\"javascript" not in page and "mailto:" not in page
    desk.activate(key, TYPICAL)
    queued = post_form(customer, "/", {"order_key": key, "code": disk(1)}).get_data(as_text=True)
    assert "staff of Acme &lt;Tools&gt; decide on it" in queued and "sent to you by e-mail" in queued
    refused = post_form(customer, "/release", {"order_key": key, "code": disk(2)}, page_path="/")
    assert refused.status_code == 404 and f"ask {contact}" in html.unescape(refused.get_data(as_text=True))
    assert 'id="support"' not in app.test_client().get("/staff/login").get_data(as_text=True)


@pytest.mark.parametrize("path, fields", [
    ("/", {"order_key": "k", "code": TYPICAL}),
    ("/staff/login", {"name": "ada", "password": "x"}),
    ("/staff/logout", {}),
])
def test_every_form_without_its_csrf_token_is_refused(app, staff_password, path, fields):
    client = app.test_client()
    for token in (None, "forged"):
        sent = dict(fields, **({"csrf_token": token} if token else {}))
        answer = client.post(path, data=sent)
        assert answer.status_code == 400 and "not sent from this desk" in answer.get_data(as_text=True)


def test_a_staff_action_without_the_token_of_a_signed_in_page_is_refused(desk, app, staff_password):
    number, _ = desk.add_order("Acme Editor", seats=1)
    staff = app.test_client()
    assert log_in(staff, "ada", staff_password["admin"]).status_code == 302
    assert staff.post(f"/staff/orders/{number}", data={"seats": "9"}).status_code == 400
    assert desk.order_view(number)["order"].seats == 1


def test_login_sets_a_fresh_session_cookie_that_scripts_cannot_read(app, staff_password):
    staff = app.test_client()
    answer = log_in(staff, "ada", staff_password["admin"])
    assert answer.status_code == 302 and answer.headers["Location"].endswith("/staff/")
    cookie = answer.headers["Set-Cookie"]
    assert "HttpOnly" in cookie and "SameSite=Lax" in cookie and "Secure" not in cookie
    over_https = app.test_client()
    token = token_of(over_https.get("/staff/login", base_url="https://desk.example"))
    secure = over_https.post("/staff/login", base_url="https://desk.example", headers={
        "Referer": "https://desk.example/staff/login"}, data={"csrf_token": token, "name": "ada",
                                                             "password": staff_password["admin"]})
    assert secure.status_code == 302 and "Secure" in secure.headers["Set-Cookie"]


def test_the_next_page_after_login_is_only_ever_one_of_this_desk(app, staff_password):
    for target, lands in [("/staff/audit", "/staff/audit"), ("https://elsewhere.example/", "/staff/"),
                          ("//elsewhere.example/staff/", "/staff/"), ("/staff/\\\\elsewhere", "/staff/")]:
        staff = app.test_client()
        token = token_of(staff.get("/staff/login"))
        answer = staff.post("/staff/login", query_string={"next": target},
                            data={"csrf_token": token, "name": "ada", "password": staff_password["admin"]})
        assert answer.status_code == 302 and answer.headers["Location"] == lands, target


def client_at(app, address):
    """A client of its own at `address`."""
    client = app.test_client()
    client.environ_base["REMOTE_ADDR"] = address
    return client


def test_repeated_failed_logins_lock_the_client_out_of_the_name_even_with_the_right_password(desk, staff_password):
    app = create_app(desk, limits={"login": "100 per hour"})  # the lock-out, not the address's rate limit
    staff = app.test_client()
    for _ in range(5):
        failed = log_in(staff, "ada", "wrong password")
        assert failed.status_code == 401 and "the name or the password is wrong" in failed.get_data(as_text=True)
    locked = log_in(staff, "ada", staff_password["admin"])
    assert locked.status_code == 429 and "too many failed logins" in locked.get_data(as_text=True)
    assert locked.headers["Retry-After"] == "900", "at most the lock-out's length"
    assert app.test_client().get("/staff/").status_code == 302, "still signed out"
    # An unknown name locks the same way, so the lock-out says nothing about which names exist.
    for _ in range(5):
        assert log_in(staff, "nobody", "x").status_code == 401
    assert log_in(staff, "nobody", "x").status_code == 429
    assert log_in(staff, "sam", staff_password["support"]).status_code == 302, "other names are not locked"
    assert [e.action for e in desk.audit_log(action="login failed")].count("login failed") == 10


def test_failed_logins_lock_out_the_client_that_failed_never_the_name_for_everyone(desk, staff_password, clock):
    app = create_app(desk, limits={"login": "100 per hour"})
    attacker, owner = client_at(app, "203.0.113.7"), client_at(app, "198.51.100.2")
    assert [log_in(attacker, "ada", f"guess {n}").status_code for n in range(6)] == [401] * 5 + [429]
    locked = log_in(attacker, "ada", staff_password["admin"])
    assert locked.status_code == 429 and "from this address: try again in 15 minutes" in locked.get_data(as_text=True)
    assert log_in(owner, "ada", staff_password["admin"]).status_code == 302, "the name's owner, elsewhere, gets in"
    locks = desk.audit_log(action="login locked")
    assert len(locks) == 1 and "203.0.113.7" in locks[0].after and "'ada'" in locks[0].subject
    clock.now += datetime.timedelta(seconds=LOCK_OUT_SECONDS)
    assert log_in(attacker, "ada", staff_password["admin"]).status_code == 302, "the lock-out ends"


def test_a_guess_spread_over_many_addresses_gets_one_try_at_a_name_in_seconds(desk, staff_password, clock):
    app = create_app(desk, limits={"login": "100 per hour"})
    for n in range(FAILED_LOGINS_BEFORE_THROTTLE):
        assert log_in(client_at(app, f"203.0.113.{n}"), "ada", "guess").status_code == 401
    assert log_in(client_at(app, "192.0.2.1"), "ada", "guess").status_code == 401, "this moment's one try"
    owner = client_at(app, "198.51.100.2")
    held = log_in(owner, "ada", staff_password["admin"])
    assert held.status_code == 429 and f"try again in {THROTTLE_SECONDS} seconds" in held.get_data(as_text=True)
    assert log_in(client_at(app, "192.0.2.2"), "sam", staff_password["support"]).status_code == 302, \
        "other names are not slowed"
    clock.now += datetime.timedelta(seconds=THROTTLE_SECONDS)
    assert log_in(owner, "ada", staff_password["admin"]).status_code == 302, "seconds later, the owner gets in"
    throttled = desk.audit_log(action="login throttled")
    assert len(throttled) == 1 and "'ada'" in throttled[0].subject


def test_roles_are_checked_on_every_staff_page_and_action(desk, app, staff_password):
    signed_out = app.test_client()
    for path in ("/staff/", "/staff/audit", "/staff/admin", "/staff/search?q=x", "/staff/new"):
        answer = signed_out.get(path)
        assert answer.status_code == 302 and "/staff/login" in answer.headers["Location"], path
    support = app.test_client()
    assert log_in(support, "sam", staff_password["support"]).status_code == 302
    assert support.get("/staff/").status_code == 200
    assert support.get("/staff/admin").status_code == 403
    refused = post_form(support, "/staff/admin/staff", {"name": "eve", "role": "admin"}, page_path="/staff/")
    assert refused.status_code == 403 and "needs the admin role" in refused.get_data(as_text=True)
    assert post_form(support, "/staff/admin/tokens", {"scope": "shop"}, page_path="/staff/").status_code == 403
    for path, fields in [("/staff/admin/staff/role", {"name": "sam", "role": "admin"}),
                         ("/staff/admin/staff/disable", {"name": "ada"}), ("/staff/admin/tokens/1/revoke", {})]:
        assert post_form(support, path, fields, page_path="/staff/").status_code == 403, path
    assert [(s.name, s.role, s.disabled_at) for s in desk.staff_list()] == [("ada", "admin", None),
                                                                           ("sam", "support", None)]
    admin = app.test_client()
    assert log_in(admin, "ada", staff_password["admin"]).status_code == 302
    made = post_form(admin, "/staff/admin/staff", {"name": "eve", "role": "support"}, page_path="/staff/admin")
    assert made.status_code == 200 and "shown this once" in made.get_data(as_text=True)
    password = re.search(r'<pre class="secret" id="secret">([^<]+)</pre>', made.get_data(as_text=True)).group(1)
    assert log_in(app.test_client(), "eve", password).status_code == 302


def test_admins_change_roles_disable_and_enable_staff_and_revoke_tokens_but_never_lose_the_last_admin(
        desk, app, staff_password):
    admin, support = app.test_client(), app.test_client()
    assert log_in(admin, "ada", staff_password["admin"]).status_code == 302
    assert log_in(support, "sam", staff_password["support"]).status_code == 302
    # What an admin asks on the page, what it answers, and the words of a refusal.
    steps = [("role", {"name": "ada", "role": "support"}, 409, "last enabled admin"),
             ("disable", {"name": "ada"}, 409, "last enabled admin"),
             ("role", {"name": "sam", "role": "admin"}, 302, None),
             ("role", {"name": "sam", "role": "admin"}, 409, "is admin already"),
             ("disable", {"name": "sam"}, 302, None),
             ("disable", {"name": "ada"}, 409, "last enabled admin"),
             ("disable", {"name": "nobody"}, 404, "no staff member named 'nobody'"),
             ("enable", {"name": "sam"}, 302, None),
             ("retire", {"name": "sam"}, 404, "no such change")]
    for action, fields, status, words in steps:
        answer = post_form(admin, f"/staff/admin/staff/{action}", fields, page_path="/staff/admin")
        assert answer.status_code == status and (words or "") in html.unescape(answer.get_data(as_text=True)), \
            (action, fields)
    assert support.get("/staff/").status_code == 302, "the role change and the disabling ended sam's session"
    assert log_in(support, "sam", staff_password["support"]).status_code == 302
    assert support.get("/staff/admin").status_code == 200, "sam is admin now"
    assert [(e.who, e.action) for e in desk.audit_log(subject="staff ")][:3] == [
        ("staff:ada", "staff enabled"), ("staff:ada", "staff disabled"), ("staff:ada", "role changed")]

    token = desk.add_token("shop")
    page = admin.get("/staff/admin").get_data(as_text=True)
    assert "Revoke token 1" in page
    assert post_form(admin, "/staff/admin/tokens/1/revoke", {}, page_path="/staff/admin").status_code == 302
    assert "revoked on 2026-12-15" in admin.get("/staff/admin").get_data(as_text=True)
    refused = app.test_client().post("/api/v1/orders", json={"product": "Acme Editor", "seats": 1},
                                     headers={"Authorization": f"Bearer {token}"})
    assert refused.status_code == 401
    assert post_form(admin, "/staff/admin/tokens/1/revoke", {}, page_path="/staff/admin").status_code == 409
    assert post_form(admin, "/staff/admin/tokens/7/revoke", {}, page_path="/staff/admin").status_code == 404
    assert [(e.who, e.action) for e in desk.audit_log(subject="token 1")][:1] == [("staff:ada", "token revoked")]


def test_staff_find_a_machine_by_a_damaged_code_and_act_on_it_with_every_change_audited(desk, app, staff_password,
                                                                                        keys):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=1)
    first = desk.activate(key, TYPICAL)
    moved = desk.activate(key, disk(4))
    assert moved.outcome == "transferred"
    staff = app.test_client()
    log_in(staff, "sam", staff_password["support"])
    found = staff.get("/staff/search", query_string={"q": WRAPPED}).get_data(as_text=True)
    assert TYPICAL in found and f"machine {first.machine}" in found and "retired (transferred)" in found
    machine_page = staff.get(f"/staff/machines/{moved.machine}", query_string={"compare": TYPICAL})
    assert machine_page.status_code == 200 and "The codes differ." in machine_page.get_data(as_text=True)

    assert post_form(staff, f"/staff/orders/{number}", {"seats": "3", "expires": "2027-06-30"}).status_code == 302
    assert desk.order_view(number)["order"].seats == 3
    machine_path = f"/staff/machines/{moved.machine}"
    fresh = post_form(staff, f"{machine_path}/reissue", {}, page_path=machine_path)
    licence = re.search(r'<pre class="licence" id="licence">([^<]+)</pre>', fresh.get_data(as_text=True)).group(1)
    check = wren.check_licence(html.unescape(licence), keys.public_key, code=disk(4))
    assert check.holds and str(check.licence.expires) == "2027-06-30"
    retired = post_form(staff, f"/staff/machines/{moved.machine}/retire", {"why": "stolen"},
                        page_path=f"/staff/machines/{moved.machine}")
    assert retired.status_code == 302
    audit = staff.get("/staff/audit", query_string={"who": "staff:sam"}).get_data(as_text=True)
    assert "order changed" in audit and "machine retired" in audit and "licence issued" in audit
    assert "customer" not in re.sub(r"<code>.*?</code>", "", audit.split('id="audit"')[1]), "filtered by who"


def test_staff_approve_or_deny_a_waiting_request(desk, app, staff_password, keys):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0)
    desk.activate(key, TYPICAL)
    for code in (disk(1), disk(2)):
        assert desk.activate(key, code).outcome == "queued"
    staff = app.test_client()
    log_in(staff, "sam", staff_password["support"])
    queue = staff.get("/staff/").get_data(as_text=True)
    ids = [int(found) for found in re.findall(r'id="request-(\d+)"', queue)]
    assert len(ids) == 2 and disk(1) in queue and "disk_serial differs" in queue
    approved = post_form(staff, f"/staff/requests/{ids[0]}/approve", {}, page_path="/staff/")
    assert approved.status_code == 200 and "one seat more" in approved.get_data(as_text=True)
    assert desk.order_view(number)["order"].seats == 2
    assert post_form(staff, f"/staff/requests/{ids[1]}/deny", {"reason": ""}, page_path="/staff/").status_code == 400
    assert post_form(staff, f"/staff/requests/{ids[1]}/deny", {"reason": "not this customer's machine"},
                     page_path="/staff/").status_code == 302
    again = post_form(staff, f"/staff/requests/{ids[1]}/approve", {}, page_path="/staff/")
    assert again.status_code == 409 and "denied already" in again.get_data(as_text=True)
    assert "No request waits." in staff.get("/staff/").get_data(as_text=True)
    assert desk.activate(key, disk(1)).outcome == "reissued", "the approved machine holds its seat"


def test_new_products_customers_and_orders_from_the_staff_pages(desk, app, staff_password):
    staff = app.test_client()
    log_in(staff, "sam", staff_password["support"])
    assert post_form(staff, "/staff/new/product", {"name": "Acme Viewer", "tolerate": "ip_address,time_zone",
                                                   "lifetime": "30", "features": "plot, render"},
                     page_path="/staff/new").status_code == 200
    bad = post_form(staff, "/staff/new/product", {"name": "Other", "tolerate": "address"}, page_path="/staff/new")
    assert bad.status_code == 400 and "pieces:" in bad.get_data(as_text=True)
    made = post_form(staff, "/staff/new/customer", {"name": "Bo", "email": "bo@example.com"}, page_path="/staff/new")
    customer = int(re.search(r"Customer (\d+) added", made.get_data(as_text=True)).group(1))
    order = post_form(staff, "/staff/new/order", {"product": "Acme Viewer", "seats": "2", "customer": str(customer),
                                                  "transfers": "1", "features": "render"}, page_path="/staff/new")
    key = re.search(r'id="secret">([^<]+)<', order.get_data(as_text=True)).group(1)
    number = re.search(r"Order (W-[0-9A-F]+) added", order.get_data(as_text=True)).group(1)
    licence = wren.check_licence(desk.activate(key, TYPICAL).licence, desk.public_key).licence
    assert (licence.licensee, licence.fields["features"]) == ("Bo", "render")
    # The order's features change on its page; the next licence carries them.
    assert post_form(staff, f"/staff/orders/{number}", {"features": "plot,render", "transfers": "3"}).status_code \
        == 302
    assert 'id="features">plot, render<' in staff.get(f"/staff/orders/{number}").get_data(as_text=True)
    assert desk.order_record(number)["transfers"] == 3
    licence = wren.check_licence(desk.activate(key, TYPICAL).licence, desk.public_key).licence
    assert licence.fields["features"] == "plot,render"
    unsold = post_form(staff, f"/staff/orders/{number}", {"features": "engrave"})
    assert unsold.status_code == 422 and "sells no feature engrave" in unsold.get_data(as_text=True)
    assert post_form(staff, "/staff/new/order", {"product": "Acme Viewer", "seats": "many"},
                     page_path="/staff/new").status_code == 400


def test_staff_end_an_order_on_its_page(desk, app, staff_password):
    number, key = desk.add_order("Acme Editor", seats=1)
    desk.activate(key, TYPICAL)
    staff = app.test_client()
    log_in(staff, "sam", staff_password["support"])
    page = f"/staff/orders/{number}"
    assert post_form(staff, f"{page}/end", {"reason": ""}, page_path=page).status_code == 400
    done = post_form(staff, f"{page}/end", {"reason": "refund, ticket 4711"}, page_path=page)
    assert done.status_code == 200 and "1 machine(s) retired" in done.get_data(as_text=True)
    shown = staff.get(page).get_data(as_text=True)
    assert "ended 2026-12-15 (refund, ticket 4711)" in shown and 'id="end-order"' not in shown
    refused = post_form(app.test_client(), "/", {"order_key": key, "code": TYPICAL})
    assert refused.status_code == 403 and "this order has ended" in refused.get_data(as_text=True)
    assert "4711" not in refused.get_data(as_text=True)


def test_rate_limits_count_in_the_database_so_two_workers_share_them(desk):
    # Two apps over one database are what two workers (or two desks) are: each counts what the other counted.
    workers = [create_app(desk, limits={"login": "4 per hour", "self_service": "3 per hour"}) for _ in range(2)]
    clients = [worker.test_client() for worker in workers]
    statuses = [log_in(clients[i % 2], "ada", "wrong").status_code for i in range(6)]
    assert statuses == [401] * 4 + [429] * 2
    answered = [post_form(clients[i % 2], "/", {"order_key": "k", "code": TYPICAL}).status_code for i in range(4)]
    assert answered == [404] * 3 + [429]
    assert "too many requests" in post_form(clients[0], "/", {"order_key": "k", "code": TYPICAL}).get_data(
        as_text=True)
    limited = clients[1].post("/api/v1/activations", json={"order_key": "k", "code": TYPICAL})
    assert limited.status_code == 404, "the API has a limit of its own"


def test_every_rate_limited_answer_says_when_to_try_again(desk):
    app = create_app(desk, limits={"api": "1 per hour", "self_service": "1 per hour"})
    client = app.test_client()
    for ask in (lambda: client.post("/api/v1/activations", json={"order_key": "k", "code": TYPICAL}),
                lambda: post_form(client, "/", {"order_key": "k", "code": TYPICAL})):
        assert ask().status_code == 404
        limited = ask()
        assert limited.status_code == 429
        # The window's end, in whole seconds: within the hour, and never 0 (which would invite a retry at once).
        assert 1 <= int(limited.headers["Retry-After"]) <= 3600


def test_staff_change_their_own_password(app, staff_password):
    staff = app.test_client()
    log_in(staff, "sam", staff_password["support"])
    cases = [({"current": "wrong", "new": "a new long password", "again": "a new long password"}, 401),
             ({"current": staff_password["support"], "new": "a new long password", "again": "another"}, 400),
             ({"current": staff_password["support"], "new": "short", "again": "short"}, 400),
             ({"current": staff_password["support"], "new": "a new long password", "again": "a new long password"},
              200)]
    for fields, status in cases:
        assert post_form(staff, "/staff/password", fields).status_code == status, fields
    assert log_in(app.test_client(), "sam", staff_password["support"]).status_code == 401
    assert log_in(app.test_client(), "sam", "a new long password").status_code == 302


def test_forwarded_addresses_count_only_behind_a_proxy_the_vendor_named(desk):
    def statuses(app, addresses):
        client = app.test_client()
        return [client.post("/", headers={"X-Forwarded-For": address}, data={
            "csrf_token": token_of(client.get("/")), "order_key": "k", "code": TYPICAL}).status_code
            for address in addresses]

    alone = create_app(desk, limits={"self_service": "2 per hour"})
    assert statuses(alone, ["203.0.113.1", "203.0.113.2", "203.0.113.3"]) == [404, 404, 429], \
        "a client cannot escape its limit by naming another address"
    with desk.engine.begin() as connection:
        connection.execute(sa.delete(schema.counters))
    proxied = create_app(desk, limits={"self_service": "2 per hour"}, proxies=1)
    assert statuses(proxied, ["203.0.113.1", "203.0.113.2", "203.0.113.1", "203.0.113.1"]) == [404, 404, 404, 429]
    with desk.engine.begin() as connection:
        connection.execute(sa.delete(schema.counters))
    elsewhere = create_app(desk, limits={"self_service": "2 per hour"}, proxies=1, proxy_addresses=["192.0.2.9"])
    assert statuses(elsewhere, ["203.0.113.1", "203.0.113.2", "203.0.113.4"]) == [404, 404, 429], \
        "a request that did not come from the proxy's address names no client"


def test_staff_issue_a_licence_for_a_code_on_a_free_seat_and_never_past_the_seats(desk, app, staff_password, keys):
    number, _ = desk.add_order("Acme Editor", seats=1)
    staff = app.test_client()
    log_in(staff, "sam", staff_password["support"])
    order_page = f"/staff/orders/{number}"
    damaged = post_form(staff, f"{order_page}/issue", {"code": WRAPPED}, page_path=order_page)
    assert damaged.status_code == 422 and "damaged in transit" in damaged.get_data(as_text=True)
    issued = post_form(staff, f"{order_page}/issue", {"code": TYPICAL}, page_path=order_page)
    licence = html.unescape(re.search(r'id="licence">([^<]+)<', issued.get_data(as_text=True)).group(1))
    assert wren.check_licence(licence, keys.public_key, code=TYPICAL).holds
    again = post_form(staff, f"{order_page}/issue", {"code": TYPICAL}, page_path=order_page)
    assert again.status_code == 200, "the same machine: a fresh licence, no seat"
    full = post_form(staff, f"{order_page}/issue", {"code": disk(3)}, page_path=order_page)
    assert full.status_code == 409 and "add a seat" in full.get_data(as_text=True)
    assert len(desk.order_view(number)["machines"]) == 1
    assert [e.who for e in desk.audit_log(action="machine activated")] == ["staff:sam"]


def test_staff_see_the_deliveries_and_deliver_one_again_and_admins_alone_add_webhooks(desk, app, staff_password):
    number, key = desk.add_order("Acme Editor", seats=1, transfers=0, customer="Ada", email="ada@example.com")
    desk.activate(key, TYPICAL)
    waiting = desk.activate(key, disk(1))
    support = app.test_client()
    log_in(support, "sam", staff_password["support"])
    denied = post_form(support, f"/staff/requests/{waiting.request}/deny",
                       {"reason": "one machine", "note": "ticket 4711"}, page_path="/staff/")
    assert denied.status_code == 302
    assert "4711" in desk.audit_log(action="request denied")[0].after
    page = support.get("/staff/deliveries").get_data(as_text=True)
    rows = re.findall(r'<tr id="delivery-(\d+)">', page)
    assert len(rows) == 2 and "request.denied" not in page, "the customer's mails alone: no endpoint takes events"
    assert "ada@example.com" in page and page.count('class="status">pending') == 2
    again = f"/staff/deliveries/{rows[0]}/again"
    assert support.post(again).status_code == 400, "no form token"
    assert post_form(support, again, {}, page_path="/staff/deliveries").status_code == 302
    assert support.get("/staff/webhooks").status_code == 403
    refused = post_form(support, "/staff/webhooks", {"url": "https://shop.example/wren"}, page_path="/staff/")
    assert refused.status_code == 403 and desk.webhook_list() == []
    admin = app.test_client()
    log_in(admin, "ada", staff_password["admin"])
    made = post_form(admin, "/staff/webhooks", {"url": "https://shop.example/wren", "event": ["request.denied",
                                                                                             "order.changed"]})
    secret = re.search(r'<pre class="secret" id="secret">([^<]+)</pre>', made.get_data(as_text=True)).group(1)
    (webhook,) = desk.webhook_list()
    assert desk.webhook_secret(webhook.id) == secret and webhook.events == "order.changed,request.denied"
    listed = admin.get("/staff/webhooks").get_data(as_text=True)
    assert "https://shop.example/wren" in listed and secret not in listed
    bad = post_form(admin, "/staff/webhooks", {"url": "http://shop.example/wren"})
    assert bad.status_code == 400 and "webhook_hosts" in bad.get_data(as_text=True)
    assert post_form(admin, f"/staff/webhooks/{webhook.id}/remove", {}, page_path="/staff/webhooks").status_code \
        == 302 and desk.webhook_list() == []
