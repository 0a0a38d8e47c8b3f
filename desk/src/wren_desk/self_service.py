"""The customers' page (/): the order key and the machine code as pasted, by the API's rules. Mail damage is named
and the repaired code shown; it is used only when the customer confirms it. The licence is shown and can be
downloaded, by the browser that received it alone."""

import flask

from .desk import Desk, DeskError

# What each outcome means to the customer, and what to do next.
OUTCOME_WORDS = {
    "activated": "This machine is activated: it took a seat of your order.",
    "reissued": "This machine holds a seat of your order already: here is a fresh licence for it. No seat was used.",
    "transferred": ("Your licence moved to this machine: machine {id} (last seen {last_seen:%Y-%m-%d}) no longer "
                    "holds a seat. This used one of the order's transfers for this year."),
}
# Licences this browser received and may download, newest last.
KEPT_LICENCES = 5


def contact_link(contact: str) -> str:
    """Where a link to the support contact goes: a web address or a mail address; "" for words alone (the
    default), so that no setting makes a link of another kind (javascript:...)."""
    if contact.startswith(("https://", "http://")):
        return contact
    if "@" in contact and " " not in contact.strip() and ":" not in contact:
        return "mailto:" + contact.strip()
    return ""


def blueprint(desk: Desk, rate_limit) -> flask.Blueprint:
    pages = flask.Blueprint("self_service", __name__)

    @pages.app_context_processor
    def whose_desk():
        return {"vendor_name": desk.vendor_name, "support_contact": desk.support_contact,
                "support_link": contact_link(desk.support_contact)}

    @pages.get("/")
    def form():
        return flask.render_template("self_service.html", order_key="", code="")

    def pasted() -> tuple:
        """The order key, the code and the confirmation of its repair, as a form sent them."""
        form = flask.request.form
        return form.get("order_key", "").strip(), form.get("code", ""), form.get("repair") == "yes"

    def refused(refusal: DeskError, form: str, order_key: str, code: str):
        """The customers' page again, the refusal beside the form it answers (`form`: "" or "release_"), with
        what was typed and the repair of a damaged code offered."""
        if refusal.status >= 500:
            raise refusal
        shown = {"order_key": order_key, "code": code, "refusal": refusal.message,
                 "damage": refusal.details.get("damage"), "repaired_code": refusal.details.get("repaired_code")}
        fields = {"order_key": "", "code": "", **{form + name: value for name, value in shown.items()}}
        return flask.render_template("self_service.html", **fields), refusal.status

    @pages.post("/")
    @rate_limit
    def activate():
        order_key, code, repair = pasted()
        try:
            activation = desk.activate(order_key, code, repair=repair)
        except DeskError as refusal:
            return refused(refusal, "", order_key, code)
        if activation.outcome == "queued":
            return flask.render_template("queued.html", words=activation.reason), 409
        licence_id = desk.licence_id(activation.machine, activation.licence)
        kept = [i for i in flask.session.get("licences", []) if i != licence_id][-(KEPT_LICENCES - 1):]
        flask.session["licences"] = kept + [licence_id]
        status = 200 if activation.outcome == "reissued" else 201
        return flask.render_template("licence.html", words=OUTCOME_WORDS[activation.outcome].format_map(
                                         activation.retired or {}),
                                     outcome=activation.outcome, licence=activation.licence,
                                     licence_id=licence_id), status

    @pages.post("/release")
    @rate_limit
    def release():
        order_key, code, repair = pasted()
        try:
            released = desk.release(order_key, code, repair=repair)
        except DeskError as refusal:
            return refused(refusal, "release_", order_key, code)
        if released.outcome == "queued":
            return flask.render_template("queued.html", words=released.reason, release=True), 409
        return flask.render_template("released.html", machine=released.machine, seats_free=released.seats_free)

    @pages.get("/licences/<int:licence_id>.txt")
    def download(licence_id: int):
        if licence_id not in flask.session.get("licences", []):
            raise DeskError(404, "this browser received no such licence; paste your code again to get it")
        return licence_file(desk.licence_text(licence_id))

    return pages


def licence_file(text: str) -> flask.Response:
    response = flask.Response(text, mimetype="text/plain")
    response.headers["Content-Disposition"] = 'attachment; filename="licence.txt"'
    return response
