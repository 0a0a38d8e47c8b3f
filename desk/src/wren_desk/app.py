"""The desk's web service: the API (JSON under /api/v1/) and /healthz. Every error is a JSON object with the right
status, never an HTML page or a stack trace."""

import datetime

import flask
import sqlalchemy as sa
from werkzeug.exceptions import HTTPException

from .desk import Desk, DeskError

LARGEST_BODY = 64 * 1024


def create_app(desk: Desk) -> flask.Flask:
    app = flask.Flask("wren_desk")
    app.config["MAX_CONTENT_LENGTH"] = LARGEST_BODY
    app.json.sort_keys = False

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

    @app.errorhandler(DeskError)
    def desk_error(error: DeskError):
        return flask.jsonify({"error": error.message, **error.details}), error.status

    @app.errorhandler(HTTPException)
    def http_error(error: HTTPException):
        words = {413: f"the body is larger than {LARGEST_BODY} bytes"}.get(error.code, error.description)
        return flask.jsonify({"error": words}), error.code

    @app.errorhandler(Exception)
    def unexpected(error: Exception):
        app.logger.exception("a request failed")  # the trace goes to the log, never to the caller
        return flask.jsonify({"error": "the desk could not answer; the fault is logged"}), 500

    @app.get("/healthz")
    def healthz():
        with desk.engine.connect() as connection:
            connection.execute(sa.text("SELECT 1"))
        return flask.jsonify({"status": "ok"})

    @app.post("/api/v1/activations")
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
    def renewals():
        request = body()
        for name in ("licence", "code"):
            if not isinstance(request.get(name), str):
                raise DeskError(400, f"{name}: a text is needed")
        renewed = desk.renew(request["licence"], request["code"])
        return flask.jsonify({"outcome": renewed.outcome, "licence": renewed.licence, "machine": renewed.machine})

    @app.post("/api/v1/orders")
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

    return app
