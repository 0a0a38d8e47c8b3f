"""Attacks on a live desk (wren-desk serve, on loopback): forms without or with a forged CSRF token, SQL in every
field, markup as a customer's name, a session brought to the login, a support account at admin actions, wrong
logins, a copied session cookie after its session ended, a revoked token, a renewal of another order's machine, a
guessed order key. Each is refused, changes nothing, and is audited."""

import http.cookiejar
import json
import re
import urllib.error
import urllib.parse
import urllib.request

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema, store

from conftest import TYPICAL, disk
from serving import PATIENCE, Served, make_desk, run_desk

INJECTIONS = ["' OR '1'='1", "'; DROP TABLE orders; --", "\" OR 1=1 --", "1; DELETE FROM machines",
              "%' UNION SELECT password_hash FROM staff --"]
MARKUP = '<script>alert("desk")</script><img src=x onerror=alert(1)>'


class Browser:
    """A client with its own cookies, which sends a form with the token of the page it is on."""

    def __init__(self, url):
        self.url = url
        self.cookies = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.cookies),
                                                  _NoRedirects())

    def get(self, path):
        return self._open(urllib.request.Request(self.url + path))

    def post(self, path, fields, token_from=None):
        if token_from is not None:
            page = self.get(token_from)[1]
            fields = {"csrf_token": re.search(r'name="csrf_token" value="([^"]+)"', page).group(1), **fields}
        return self._open(urllib.request.Request(self.url + path, data=urllib.parse.urlencode(fields).encode()))

    def _open(self, request):
        try:
            with self.opener.open(request, timeout=PATIENCE) as answer:
                return answer.status, answer.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()

    def session_cookie(self):
        return next((c.value for c in self.cookies if c.name == "wren_desk_session"), None)

    @classmethod
    def holding(cls, url, cookie):
        """A client that holds a copy of another's session cookie."""
        made = cls(url)
        made.cookies.set_cookie(http.cookiejar.Cookie(
            0, "wren_desk_session", cookie, None, False, "127.0.0.1", False, False, "/", True, False, None, False,
            None, None, {}))
        return made


class _NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *arguments):
        return None


def post_json(url, path, body, token=None):
    headers = {"Content-Type": "application/json", **({"Authorization": f"Bearer {token}"} if token else {})}
    request = urllib.request.Request(url + path, data=json.dumps(body).encode(), headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
            return answer.status, json.load(answer)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


@pytest.fixture(scope="module")
def live(tmp_path_factory):
    folder = tmp_path_factory.mktemp("attacked")
    made = make_desk(folder / "state", seats=2, limits={"login": "1000 per hour", "self_service": "1000 per hour",
                                                        "api": "1000 per hour"})
    made["support_password"] = run_desk("staff", "add", "sam", "--role", "support", "--state",
                                        str(folder / "state")).stdout.strip()
    made["shop_token"] = run_desk("token", "add", "--scope", "shop", "--state", str(folder / "state")).stdout.strip()
    made["staff_token"] = run_desk("token", "add", "--scope", "staff", "--state",
                                   str(folder / "state")).stdout.strip()
    other = run_desk("order", "add", "--state", str(folder / "state"), "--product", "Acme Editor", "--seats", "1")
    made["other_key"] = other.stdout.splitlines()[1].split(" ", 2)[-1]
    served = Served(folder / "state", folder / "serve.log")
    made["state"] = str(folder / "state")
    made["url"], made["engine"] = served.url, store.engine_for(
        json.loads((folder / "state" / "desk.conf").read_text())["database"])
    yield made
    served.stop()
    made["engine"].dispose()


def snapshot(engine):
    """Every row the business holds (not the audit log, which attacks append to, nor the counters)."""
    with engine.connect() as connection:
        return {table.name: connection.execute(sa.select(table).order_by(*table.primary_key.columns)).all()
                for table in schema.metadata.sorted_tables if table.name not in ("audit", "counters")}


def refusals_since(engine, last_id):
    with engine.connect() as connection:
        return connection.execute(sa.select(schema.audit).where(schema.audit.c.id > last_id)).all()


def last_audit(engine):
    with engine.connect() as connection:
        return connection.execute(sa.select(sa.func.max(schema.audit.c.id))).scalar() or 0


def test_forms_without_or_with_a_forged_token_are_refused_changing_nothing(live):
    before, mark = snapshot(live["engine"]), last_audit(live["engine"])
    admin = Browser(live["url"])
    assert admin.post("/staff/login", {"name": "admin", "password": live["admin_password"]},
                      token_from="/staff/login")[0] == 302
    forged = [("/", {"order_key": live["order_key"], "code": TYPICAL}),
              ("/staff/admin/staff", {"name": "mallory", "role": "admin"}),
              ("/staff/admin/tokens", {"scope": "shop"}),
              ("/staff/new/product", {"name": "Free"}),
              (f"/staff/orders/{live['order_number']}", {"seats": "1000"})]
    for path, fields in forged:
        for token in (None, "forged-token", "IjEyMyI.abc.def"):
            status, _ = admin.post(path, dict(fields, **({"csrf_token": token} if token else {})))
            assert status == 400, (path, token)
    assert snapshot(live["engine"]) == before
    audited = [row for row in refusals_since(live["engine"], mark) if row.action == "refused"]
    assert len(audited) == 3 * len(forged) and all("CSRF" in row.after for row in audited)
    assert all(row.who == "anonymous" or row.who.startswith("staff:") for row in audited)


def test_sql_in_every_field_is_only_ever_text(live):
    before = snapshot(live["engine"])
    customer, staff = Browser(live["url"]), Browser(live["url"])
    staff.post("/staff/login", {"name": "sam", "password": live["support_password"]}, token_from="/staff/login")
    for text in INJECTIONS:
        assert customer.post("/", {"order_key": text, "code": TYPICAL}, token_from="/")[0] == 404
        assert customer.post("/", {"order_key": live["order_key"], "code": text}, token_from="/")[0] == 422
        assert customer.post("/staff/login", {"name": text, "password": text}, token_from="/staff/login")[0] == 401
        assert post_json(live["url"], "/api/v1/activations", {"order_key": text, "code": TYPICAL})[0] == 404
        assert post_json(live["url"], "/api/v1/renewals", {"licence": text, "code": TYPICAL})[0] == 422
        status, page = staff.get("/staff/search?" + urllib.parse.urlencode({"q": text}))
        assert status == 200 and "$argon2id$" not in page
        assert staff.get("/staff/audit?" + urllib.parse.urlencode({"who": text, "action": text}))[0] == 200
        assert staff.get("/staff/orders/" + urllib.parse.quote(text, safe=""))[0] == 404
    assert snapshot(live["engine"]) == before, "no field reached SQL as anything but a value"


def test_markup_as_a_customers_name_is_shown_as_text_on_every_page(live):
    status, made = post_json(live["url"], "/api/v1/orders", {"product": "Acme Editor", "seats": 1, "customer": {
        "name": MARKUP, "email": "x@example.com"}}, token=live["shop_token"])
    assert status == 201
    staff = Browser(live["url"])
    staff.post("/staff/login", {"name": "sam", "password": live["support_password"]}, token_from="/staff/login")
    for path in (f"/staff/orders/{made['order_number']}", "/staff/search?q=script", "/staff/audit"):
        status, page = staff.get(path)
        assert status == 200 and "<script>alert" not in page and "<img src=x" not in page, path
        assert "&lt;script&gt;" in page or path == "/staff/audit", path


def test_a_session_brought_to_the_login_is_replaced(live):
    visitor = Browser(live["url"])
    visitor.get("/staff/login")
    brought = visitor.session_cookie()
    assert brought is not None
    assert visitor.post("/staff/login", {"name": "sam", "password": live["support_password"]},
                        token_from="/staff/login")[0] == 302
    assert visitor.session_cookie() not in (None, brought)
    # The cookie from before the login opens nothing.
    assert Browser.holding(live["url"], brought).get("/staff/")[0] == 302


def test_a_logout_a_new_password_a_role_change_or_disabling_ends_every_session_a_copied_cookie_too(live):
    state, mark = ["--state", live["state"]], last_audit(live["engine"])
    password = {"rita": run_desk("staff", "add", "rita", "--role", "admin", *state).stdout.strip()}
    new_password = "a new password of rita's"

    def change_on_the_page(owner):
        assert owner.post("/staff/password", {"current": password["rita"], "new": new_password,
                                              "again": new_password}, token_from="/staff/password")[0] == 200
        password["rita"] = new_password

    def reset_by_the_command(owner):
        password["rita"] = run_desk("staff", "password", "rita", *state).stdout.strip()

    # What ends the sessions, whether the session that ended the others goes on, and what mends the account after.
    endings = [
        ("a logout", lambda owner: owner.post("/staff/logout", {}, token_from="/staff/"), False, None),
        ("a new password on the page", change_on_the_page, True, None),
        ("a new password by the command", reset_by_the_command, False, None),
        ("a role change", lambda owner: run_desk("staff", "role", "rita", "support", *state), False,
         ("role", "rita", "admin")),
        ("disabling", lambda owner: run_desk("staff", "disable", "rita", *state), False, ("enable", "rita")),
    ]
    for what, end, owner_stays, mend in endings:
        owner = Browser(live["url"])
        assert owner.post("/staff/login", {"name": "rita", "password": password["rita"]},
                          token_from="/staff/login")[0] == 302
        thief = Browser.holding(live["url"], owner.session_cookie())
        assert thief.get("/staff/admin")[0] == 200, "a copied cookie opens what its session may, while it holds"
        end(owner)
        assert thief.get("/staff/admin")[0] == 302, what
        assert owner.get("/staff/admin")[0] == (200 if owner_stays else 302), what
        if mend:
            assert Browser(live["url"]).post("/staff/login", {"name": "rita", "password": password["rita"]},
                                             token_from="/staff/login")[0] == (401 if mend[0] == "enable" else 302)
            run_desk("staff", *mend, *state)
    assert [(row.who, row.action) for row in refusals_since(live["engine"], mark) if row.action != "login failed"] == [
        ("command", "staff added"), ("staff:rita", "logged out"), ("staff:rita", "password changed"),
        ("command", "password changed"), ("command", "role changed"), ("command", "role changed"),
        ("command", "staff disabled"), ("command", "staff enabled")]


def test_a_support_account_at_admin_actions_is_refused_and_audited(live):
    before, mark = snapshot(live["engine"]), last_audit(live["engine"])
    support = Browser(live["url"])
    support.post("/staff/login", {"name": "sam", "password": live["support_password"]}, token_from="/staff/login")
    assert support.get("/staff/admin")[0] == 403
    assert support.post("/staff/admin/staff", {"name": "mallory", "role": "admin"}, token_from="/staff/")[0] == 403
    assert support.post("/staff/admin/tokens", {"scope": "shop"}, token_from="/staff/")[0] == 403
    assert snapshot(live["engine"]) == before
    audited = [row for row in refusals_since(live["engine"], mark) if row.action == "refused"]
    assert [row.who for row in audited] == ["staff:sam"] * 3 and all("admin role" in row.after for row in audited)


def test_wrong_logins_lock_the_client_out_of_the_name_and_are_audited(live):
    mark = last_audit(live["engine"])
    attacker = Browser(live["url"])
    statuses = [attacker.post("/staff/login", {"name": "admin", "password": f"guess {n}"},
                              token_from="/staff/login")[0] for n in range(7)]
    assert statuses == [401] * 5 + [429] * 2
    right = attacker.post("/staff/login", {"name": "admin", "password": live["admin_password"]},
                          token_from="/staff/login")
    assert right[0] == 429, "locked out even with the right password"
    actions = [row.action for row in refusals_since(live["engine"], mark)]
    assert (actions.count("login failed"), actions.count("login locked")) == (5, 1)
    # The admin gets back in with a new password (and their failed logins forgotten).
    live["admin_password"] = run_desk("staff", "password", "admin", "--state", live["state"]).stdout.strip()
    assert attacker.post("/staff/login", {"name": "admin", "password": live["admin_password"]},
                         token_from="/staff/login")[0] == 302


def test_tokens_keys_and_renewals_that_are_not_the_callers_are_refused_and_audited(live):
    before, mark = snapshot(live["engine"]), last_audit(live["engine"])
    order = {"product": "Acme Editor", "seats": 1, "customer": {"name": "Eve"}}
    assert post_json(live["url"], "/api/v1/orders", order, token="wren-shop-guessed")[0] == 401
    assert post_json(live["url"], "/api/v1/orders", order)[0] == 401
    key = live["order_key"]
    # The key with its last character changed (never to itself: one key in 64 ends in "x").
    for guess in ("wren-order-" + "A" * 32, key[:-1] + ("y" if key.endswith("x") else "x"), key.upper()):
        assert post_json(live["url"], "/api/v1/activations", {"order_key": guess, "code": TYPICAL})[0] == 404
    assert snapshot(live["engine"]) == before
    # A machine of each order; a licence of the first, sent with the second's code, renews nothing.
    status, first = post_json(live["url"], "/api/v1/activations", {"order_key": live["order_key"], "code": disk(1)})
    assert status in (200, 201)
    status, second = post_json(live["url"], "/api/v1/activations", {"order_key": live["other_key"], "code": disk(2)})
    assert status in (200, 201)
    with live["engine"].connect() as connection:
        licences = connection.execute(sa.select(sa.func.count()).select_from(schema.licences)).scalar_one()
    status, answer = post_json(live["url"], "/api/v1/renewals", {"licence": first["licence"], "code": disk(2)})
    assert status == 403 and "licence" not in answer
    altered = first["licence"].replace(disk(1), disk(2))
    assert post_json(live["url"], "/api/v1/renewals", {"licence": altered, "code": disk(2)})[0] in (403, 422)
    with live["engine"].connect() as connection:
        assert connection.execute(sa.select(sa.func.count()).select_from(schema.licences)).scalar_one() == licences
    audited = [row for row in refusals_since(live["engine"], mark) if row.action == "refused"]
    assert len(audited) >= 3 + 3 + 1, [row.after for row in audited]
    assert not any(live["order_key"] in (row.after or "") for row in audited), "no key in the audit log"
    assert wren.check_licence(second["licence"], live["public_key"], code=disk(2)).holds


def test_a_revoked_token_is_refused_at_once_by_every_worker_and_either_scope_makes_orders(live):
    state, mark = ["--state", live["state"]], last_audit(live["engine"])
    order = {"product": "Acme Editor", "seats": 1, "customer": {"name": "Token Tester"}}
    shop = run_desk("token", "add", "--scope", "shop", *state).stdout.strip()
    assert post_json(live["url"], "/api/v1/orders", order, token=shop)[0] == 201
    assert post_json(live["url"], "/api/v1/orders", order, token=live["staff_token"])[0] == 201
    listed = run_desk("token", "list", *state).stdout.splitlines()
    token_id = listed[-1].split()[0]
    assert listed[-1].startswith(f"{token_id} shop made ") and listed[-1].endswith(" live"), listed
    run_desk("token", "revoke", token_id, *state)
    # Every answer from now on, from either worker, is a refusal.
    assert [post_json(live["url"], "/api/v1/orders", order, token=shop)[0] for _ in range(6)] == [401] * 6
    assert " revoked " in run_desk("token", "list", *state).stdout.splitlines()[-1]
    again = run_desk("token", "revoke", token_id, *state, check=False)
    assert again.returncode == 2 and "revoked already" in again.stderr
    missing = run_desk("token", "revoke", "9999", *state, check=False)
    assert missing.returncode == 2 and "there is no token 9999" in missing.stderr
    audited = [(row.who, row.action, row.subject) for row in refusals_since(live["engine"], mark)
               if row.action in ("token added", "token revoked", "order added")]
    assert audited[0] == ("command", "token added", f"token {token_id}")
    assert [who for who, action, _ in audited if action == "order added"] == [f"shop token {token_id}",
                                                                              "staff token 2"]
    assert audited[-1] == ("command", "token revoked", f"token {token_id}")
