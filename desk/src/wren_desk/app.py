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
from .staff_work import LOCK_OUT_SECONDS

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
               proxies: int = 0, proxy_addresses=("127.0.0.1", "::1")) -> flask.Flask:
    """The service over `desk`. `secret_key` signs the session cookies (the state folder's, so that every worker
    accepts every other's; a random one when None); `limits` replaces some of DEFAULT_LIMITS; `proxies` is how many
    reverse proxies stand before the desk, whose X-Forwarded-For and X-Forwarded-Proto it then believes when the
    request comes from one of `proxy_addresses` (and never a client's own: with no proxies, those headers change
    nothing)."""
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

    def wants_json() -> bool:
        return flask.request.path.startswith(("/api/", "/healthz", "/readyz"))

    @app.after_request
    def headers(response):
        response.headers["Content-Security-Policy"] = CONTENT_SECURITY_POLICY
        response.headers["X-Content-Type-Options"] = "nosniff"
        response.headers["Referrer-Policy"] = "same-origin"
        if not wants_json():
            response.headers["Cache-Control"] = "no-store"
        if response.status_code == 429 and "Retry-After" not in response.headers:
            # A name locked out after failed logins: at most the lock-out's length to wait.
            response.headers["Retry-After"] = str(LOCK_OUT_SECONDS)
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
        if not isinstance(parsed, dict):
            raise DeskError(400, "the body is not a JSON object")
        return parsed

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

    @app.post("/api/v1/activations")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def activations():
        request = body()
        repair = request.get("repair", False)
        if not isinstance(repair, bool):
            raise DeskError(400, "repair: true or false")
        for name in ("order_key", "code"):
            if not isinstance(request.get(name), str):
                raise DeskError(400, f"{name}: a text is needed")
        activation = desk.activate(request["order_key"], request["code"], repair=repair)
        status = 200 if activation.outcome == "reissued" else 201
        return flask.jsonify({"outcome": activation.outcome, "licence": activation.licence,
                              "machine": activation.machine}), status

    @app.post("/api/v1/renewals")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def renewals():
        request = body()
        for name in ("licence", "code"):
            if not isinstance(request.get(name), str):
                raise DeskError(400, f"{name}: a text is needed")
        renewed = desk.renew(request["licence"], request["code"])
        return flask.jsonify({"outcome": renewed.outcome, "licence": renewed.licence, "machine": renewed.machine})

    @app.post("/api/v1/orders")
    @csrf.exempt
    @limiter.limit(rates["api"])
    def new_order():
        # The vendor's shop, with a bearer token of the "shop" scope.
        given = flask.request.headers.get("Authorization", "")
        scope = desk.token_scope(given[7:].strip()) if given.startswith("Bearer ") else None
        if scope is None:
            raise DeskError(401, "a bearer token of the desk is needed")
        if scope != "shop":
            raise DeskError(403, "this token may not make orders (it is not of the shop scope)")
        request = body()
        customer = request.get("customer") or {}
        if not isinstance(request.get("product"), str) or not isinstance(request.get("seats"), int) \
                or isinstance(request.get("seats"), bool) or not isinstance(customer, dict):
            raise DeskError(400, "product (a text), seats (a number) and customer (an object) are needed")
        expires = request.get("expires")
        try:
            expires = datetime.date.fromisoformat(expires) if expires is not None else None
        except (TypeError, ValueError):
            raise DeskError(400, "expires: a date, YYYY-MM-DD") from None
        transfers = request.get("transfers", 1)
        name, email = customer.get("name"), customer.get("email", "")
        if not isinstance(transfers, int) or isinstance(transfers, bool) or \
                not (name is None or isinstance(name, str)) or not isinstance(email, str):
            raise DeskError(400, "transfers (a number) and the customer's name and email (texts)")
        number, key = desk.add_order(request["product"], request["seats"], name, email, expires, transfers,
                                     who="shop")
        return flask.jsonify({"order_number": number, "order_key": key}), 201

    from . import self_service, staff_pages
    app.register_blueprint(self_service.blueprint(desk, limiter.limit(rates["self_service"], methods=["POST"])))
    app.register_blueprint(staff_pages.blueprint(desk, limiter.limit(rates["login"], methods=["POST"])))
    return app
