"""The desk's web service: the customers' page (/), the staff pages (/staff/), the API (JSON under /api/v1/) and
/healthz. Errors of the API are JSON objects with the right status, those of the pages a page; never a stack trace.
Every form carries a CSRF token, sessions live in a signed cookie (HttpOnly, SameSite, Secure over HTTPS), no page
runs a script, and the rate limits count in the database, so that they hold across workers and desks."""

import datetime
import math
import secrets
import time
from typing import Optional

import flask
import sqlalchemy as sa
from flask.sessions import SecureCookieSessionInterface
from flask_limiter import Limiter
from flask_limiter.util import get_remote_address
from flask_wtf.csrf import CSRFError, CSRFProtect
from werkzeug.exceptions import HTTPException
from werkzeug.middleware.proxy_fix import ProxyFix

from . import counters  # noqa: F401  (registers the "wrendesk://" storage of the rate limits)
from .desk import Desk, DeskError

LARGEST_BODY = 64 * 1024
# Requests a client address may make, per window, where guessing would pay: logins, the customers' page, the API.
DEFAULT_LIMITS = {"login": "10 per minute", "self_service": "30 per minute", "api": "120 per minute"}
# Refusals of a POST that are audited: a wrong token, a right not held, a key that is no order's.
AUDITED_REFUSALS = {401, 403, 404}
CONTENT_SECURITY_POLICY = ("default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                           "frame-ancestors 'none'; base-uri 'none'")


class _SessionInterface(SecureCookieSessionInterface):
    """The session cookie is Secure whenever the request came over HTTPS."""

    def get_cookie_secure(self, app):
        return flask.request.is_secure if flask.has_request_context() else super().get_cookie_secure(app)


class _FromProxiesOnly:
    """X-Forwarded-For and X-Forwarded-Proto believed from the proxy's own addresses alone: a client that reaches
    the desk past the proxy cannot pick an address of its own."""

    def __init__(self, app, proxies: int, addresses):
        self._plain, self._proxied = app, ProxyFix(app, x_for=proxies, x_proto=proxies)
        self._addresses = frozenset(addresses)

    def __call__(self, environ, start_response):
        trusted = environ.get("REMOTE_ADDR") in self._addresses
        return (self._proxied if trusted else self._plain)(environ, start_response)


def create_app(desk: Desk, secret_key: Optional[str] = None, limits: Optional[dict] = None,
               proxies: int = 0, proxy_addresses=("127.0.0.1", "::1"), prune_daily: bool = False) -> flask.Flask:
    """The service over `desk`. `secret_key` signs the session cookies (the state folder's, so that every worker
    accepts every other's; a random one when None); `limits` replaces some of DEFAULT_LIMITS; `proxies` is how many
    reverse proxies stand before the desk, whose X-Forwarded-For and X-Forwarded-Proto it then believes when the
    request comes from one of `proxy_addresses` (and never a client's own: with no proxies, those headers change
    nothing). With `prune_daily` (as `wren-desk serve` runs it) the desk prunes what is older than its retention
    once a day, after the answer of a request: each worker asks at most once an hour whether any worker pruned in
    the last day."""
    app = flask.Flask("wren_desk")
    if proxies:
        app.wsgi_app = _FromProxiesOnly(app.wsgi_app, proxies, proxy_addresses)
    app.config.update(MAX_CONTENT_LENGTH=LARGEST_BODY, SECRET_KEY=secret_key or secrets.token_hex(32),
                      SESSION_COOKIE_HTTPONLY=True, SESSION_COOKIE_SAMESITE="Lax",
                      SESSION_COOKIE_NAME="wren_desk_session", PERMANENT_SESSION_LIFETIME=datetime.timedelta(hours=8),
                      WTF_CSRF_TIME_LIMIT=None)  # a token lasts as long as the session that holds it
    app.session_interface = _SessionInterface()
    app.json.sort_keys = False
    app.extensions["wren_desk"] = desk
    csrf = CSRFProtect(app)
    rates = {**DEFAULT_LIMITS, **(limits or {})}
    limiter = Limiter(get_remote_address, app=app, storage_uri="wrendesk://", storage_options={"engine": desk.engine},
                      strategy="fixed-window")

    next_prune_check = [0.0]

    @app.after_request
    def prune_once_a_day(response):
        if prune_daily and time.monotonic() >= next_prune_check[0]:
            next_prune_check[0] = time.monotonic() + 60 * 60
            response.call_on_close(prune_quietly)
        return response

    def prune_quietly():
        try:
            desk.prune_due()
        except Exception:  # noqa: BLE001  (the next hour tries again; the answer was sent already)
            app.logger.exception("the daily prune failed")

    def wants_json() -> bool:
        return flask.request.path.startswith(("/api/", "/healthz", "/readyz"))

    @app.after_request
    def headers(response):
        response.headers["Content-Security-Policy"] = CONTENT_SECURITY_POLICY
        response.headers["X-Content-Type-Options"] = "nosniff"
        response.headers["Referrer-Policy"] = "same-origin"
        if not wants_json():
            response.headers["Cache-Control"] = "no-store"
        return response

    def body() -> dict:
        # A body over the limit is refused whole, declared or not (a chunked one is read one byte past it).
        length = flask.request.content_length
        if length is not None and length > LARGEST_BODY:
            raise DeskError(413, f"the body is larger than {LARGEST_BODY} bytes")
        raw = flask.request.stream.read(LARGEST_BODY + 1)
        if len(raw) > LARGEST_BODY:
            raise DeskError(413, f"the body is larger than {LARGEST_BODY} bytes")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            raise DeskError(400, "the body is not UTF-8 text") from None
        try:
            parsed = flask.json.loads(text)
        except ValueError:
            raise DeskError(400, "the body is not JSON") from None
        except RecursionError:
            raise DeskError(400, "the body nests arrays or objects too deeply") from None
        if not isinstance(parsed, dict):
            raise DeskError(400, "the body is not a JSON object")
        return parsed

    def legacy_code(request: dict) -> Optional[str]:
        # The code Wren 1.x gives on the customer's machine, which a product may send beside the machine's.
        given = request.get("legacy_code")
        if given is not None and not isinstance(given, str):
            raise DeskError(400, "legacy_code: a text, or left out")
        return given

    def refusal(status: int, words: str, details: Optional[dict] = None, headers: Optional[dict] = None):
        if wants_json():
            return flask.jsonify({"error": words, **(details or {})}), status, headers or {}
        return flask.render_template("error.html", status=status, words=words), status, headers or {}

    def audit_refusal(reason: str) -> None:
        member = flask.g.get("staff")
        desk.audit_refusal(member.who if member else "anonymous", f"{flask.request.method} {flask.request.path}",
                           f"address {flask.request.remote_addr}", reason)

    @app.errorhandler(DeskError)
    def desk_error(error: DeskError):
        # What may be someone trying keys, tokens or rights is audited (a rate limit bounds how often).
        if (error.status in AUDITED_REFUSALS and flask.request.method == "POST") or error.status == 403:
            audit_refusal(error.message)
        return refusal(error.status, error.message, error.details)

    @app.errorhandler(CSRFError)
    def csrf_error(error: CSRFError):
        audit_refusal(f"no valid CSRF token: {error.description}")
        return refusal(400, "the form was not sent from this desk's page, or it is too old: open the page again "
                            f"({error.description})")

    @app.errorhandler(HTTPException)
    def http_error(error: HTTPException):
        words = {413: f"the body is larger than {LARGEST_BODY} bytes",
                 429: "too many requests from this address: wait a minute and try again"}.get(error.code,
                                                                                            error.description)
        waits = None
        if error.code == 429:  # a rate limit: the seconds until its window ends, so that a client waits no longer
            window = limiter.current_limit
            seconds = min(math.ceil(window.reset_at - time.time()), window.limit.get_expiry()) if window else 60
            waits = {"Retry-After": str(max(1, seconds))}
        return refusal(error.code, words, headers=waits)

    @app.errorhandler(sa.exc.OperationalError)
    def database_unavailable(error):
        # The database cannot take this now (it is down, or its disk is full): the transaction did not commit, so
        # nothing was handed out or changed.
        app.logger.error("the database refused a request: %s", type(error.orig).__name__)
        return refusal(503, "the desk cannot store anything just now; nothing was changed: try again later")

    @app.errorhandler(Exception)
    def unexpected(error: Exception):
        app.logger.exception("a request failed")  # the trace goes to the log, never to the caller
        return refusal(500, "the desk could not answer; the fault is logged")

    @app.get("/healthz")
    def healthz():
        return flask.jsonify({"status": "ok"})  # the process answers

    @app.get("/readyz")
    def readyz():
        with desk.engine.connect() as connection:  # a database that does not answer is a 503
            connection.execute(sa.text("SELECT 1"))
        return flask.jsonify({"status": "ready"})

    def pasted(request: dict, *names: str) -> bool:
        """Checks that each of `names` is a text, and gives the request's "repair" (the customer's confirmation
        of a repaired code)."""
        for name in names:
            if not isinstance(request.get(name), str):
                raise DeskError(400, f"{name}: a text is needed")
        repair = request.get("repair", False)
        if not isinstance(repair, bool):
            raise DeskError(400, "repair: true or false")
        return repair

    def waits_for_staff(outcome):
        return flask.jsonify({"error": outcome.reason, "outcome": "queued", "request": outcome.request}), 409

    @app.post("/api/v1/activations")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def activations():
        request = body()
        repair = pasted(request, "order_key", "code")
        activation = desk.activate(request["order_key"], request["code"], repair=repair,
                                   legacy_code=legacy_code(request))
        if activation.outcome == "queued":
            return waits_for_staff(activation)
        status = 200 if activation.outcome == "reissued" else 201
        answer = {"outcome": activation.outcome, "licence": activation.licence, "machine": activation.machine}
        if activation.retired is not None:
            answer["retired"] = {"id": activation.retired["id"], "code": activation.retired["code"]}
        return flask.jsonify(answer), status

    @app.post("/api/v1/releases")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def releases():
        request = body()
        repair = pasted(request, "order_key", "code")
        released = desk.release(request["order_key"], request["code"], repair=repair)
        if released.outcome == "queued":
            return waits_for_staff(released)
        return flask.jsonify({"released": released.machine, "seats_free": released.seats_free})

    @app.post("/api/v1/renewals")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def renewals():
        request = body()
        pasted(request, "licence", "code")
        renewed = desk.renew(request["licence"], request["code"], legacy_code=legacy_code(request))
        return flask.jsonify({"outcome": renewed.outcome, "licence": renewed.licence, "machine": renewed.machine})

    def order_token() -> str:
        """Who manages orders through the API: the vendor's shop, or staff's own tools, with a bearer token of the
        desk that was not revoked (of the "shop" or the "staff" scope: both manage orders), named as the audit
        names them."""
        given = flask.request.headers.get("Authorization", "")
        token = desk.live_token(given[7:].strip()) if given.startswith("Bearer ") else None
        if token is None:
            raise DeskError(401, "a bearer token of the desk is needed (one that was not revoked)")
        return f"{token.scope} token {token.id}"

    @app.post("/api/v1/orders")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def new_order():
        who = order_token()
        request = body()
        customer = request.get("customer") or {}
        if not isinstance(request.get("product"), str) or not isinstance(request.get("seats"), int) \
                or isinstance(request.get("seats"), bool) or not isinstance(customer, dict):
            raise DeskError(400, "product (a text), seats (a number) and customer (an object) are needed")
        transfers = request.get("transfers", 1)
        name, email = customer.get("name"), customer.get("email", "")
        if not isinstance(transfers, int) or isinstance(transfers, bool) or \
                not (name is None or isinstance(name, str)) or not isinstance(email, str):
            raise DeskError(400, "transfers (a number) and the customer's name and email (texts)")
        fields = {"product": request["product"], "seats": request["seats"], "customer": name, "email": email,
                  "expires": api_date(request.get("expires")), "transfers": transfers,
                  "features": request.get("features"), "reference": api_reference(request.get("reference"))}
        made, number, key = desk.shop_order(fields, idempotency_key(), who=who)
        return flask.jsonify({"order_number": number, "order_key": key}), 201 if made else 200

    def api_date(value) -> Optional[datetime.date]:
        try:
            return datetime.date.fromisoformat(value) if value is not None else None
        except (TypeError, ValueError):
            raise DeskError(400, "expires: a date, YYYY-MM-DD") from None

    def api_reference(value) -> Optional[str]:
        if value is not None and (not isinstance(value, str) or not 1 <= len(value) <= 100
                                  or not value.isprintable()):
            raise DeskError(400, "reference: the shop's order number, a text of 1 to 100 printable characters")
        return value

    def idempotency_key() -> Optional[str]:
        given = flask.request.headers.get("Idempotency-Key")
        if given is not None and not (1 <= len(given) <= 200 and given.isascii() and given.isprintable()):
            raise DeskError(400, "Idempotency-Key: 1 to 200 printable ASCII characters")
        return given

    @app.get("/api/v1/orders")
    @limiter.limit(rates["api"])
    def find_order():
        order_token()
        reference = flask.request.args.get("reference")
        if reference is None:
            raise DeskError(400, "reference: the shop's order number to find (?reference=...)")
        return flask.jsonify(desk.order_record(reference=api_reference(reference)))

    @app.get("/api/v1/orders/<number>")
    @limiter.limit(rates["api"])
    def order(number):
        order_token()
        return flask.jsonify(desk.order_record(number))

    @app.patch("/api/v1/orders/<number>")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def change_order(number):
        who = order_token()
        request = body()
        unknown = sorted(set(request) - {"seats", "expires", "transfers", "features"})
        if unknown or not request:
            raise DeskError(400, "a change names any of seats, expires, transfers and features"
                            + (f" (not {', '.join(unknown)})" if unknown else ""))
        for name in ("seats", "transfers"):
            if name in request and (not isinstance(request[name], int) or isinstance(request[name], bool)):
                raise DeskError(400, f"{name}: a number")
        if "expires" in request and request["expires"] is None:
            raise DeskError(400, "expires: a date, YYYY-MM-DD")
        desk.change_order(number, who, seats=request.get("seats"), expires=api_date(request.get("expires")),
                          transfers=request.get("transfers"), features=request.get("features"))
        return flask.jsonify(desk.order_record(number))

    @app.post("/api/v1/orders/<number>/end")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def end_order(number):
        who = order_token()
        reason = body().get("reason")
        if not isinstance(reason, str):
            raise DeskError(400, "reason: a text (why the order ends; staff see it, the customer never does)")
        desk.end_order(number, reason, who)
        return flask.jsonify(desk.order_record(number))

    from . import self_service, staff_pages
    app.register_blueprint(self_service.blueprint(desk, limiter.limit(rates["self_service"], methods=["POST"])))
    app.register_blueprint(staff_pages.blueprint(desk, limiter.limit(rates["login"], methods=["POST"])))
    return app
