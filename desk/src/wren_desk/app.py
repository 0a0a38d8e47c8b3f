"""The desk's web service: the API (JSON under /api/v1/) and /healthz. Every error is a JSON object with the right
status, never an HTML page or a stack trace."""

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

    return app
