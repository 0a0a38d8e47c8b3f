"""The staff pages (/staff/): login, the queue, search, orders and machines, new customers, orders and products,
staff accounts and API tokens (admins alone), and the audit log. A session holds while the staff member's account
is enabled and the session carries their current session generation, read from the database on every request: a
logout, a new password, a role change or disabling the account ends every session of theirs at once, a copied
cookie's too. Every action checks the role it needs."""

import functools

import flask
import wren

from .desk import Desk, DeskError, parse_date, parse_pieces
from .outbox import EVENT_TYPES
from .self_service import licence_file
from .accounts import ROLES


# What an approval did, by its outcome.
APPROVAL_WORDS = {
    "reissued": "the machine holds a seat of the order already, so no seat was added; a fresh licence for it.",
    "activated": "a seat of the order was free, so no seat was added; the machine's licence.",
    "seat added": "the order has one seat more, and this is the machine's licence.",
    "released": "the machine no longer holds a seat of the order.",
    "no seat held": "the machine held no seat of the order any more, so nothing was released.",
}


DELIVERY_STATUSES = ("pending", "delivered", "failed")


def _waits(refusal: DeskError) -> dict:
    """A lock-out or a throttle says how long to wait, as every 429 of the desk does."""
    return {"Retry-After": str(refusal.details["retry_after"])} if "retry_after" in refusal.details else {}


def _number(text: str, what: str) -> int:
    try:
        return int(text.strip())
    except ValueError:
        raise DeskError(400, f"{what}: a whole number") from None


def blueprint(desk: Desk, login_limit) -> flask.Blueprint:
    pages = flask.Blueprint("staff", __name__, url_prefix="/staff")

    def session_member():
        return desk.signed_in_member(flask.session.get("staff_id", 0), flask.session.get("generation", -1))

    def signed_in(role=None):
        def wrap(view):
            @functools.wraps(view)
            def checked(*args, **kwargs):
                member = session_member()
                if member is None:
                    flask.session.clear()
                    return flask.redirect(flask.url_for("staff.login", next=flask.request.path))
                flask.g.staff = member
                if role is not None and member.role != role:
                    raise DeskError(403, f"this needs the {role} role; you are {member.role}")
                return view(member, *args, **kwargs)
            return checked
        return wrap

    @pages.get("/login")
    def login():
        return flask.render_template("staff/login.html")

    @pages.post("/login")
    @login_limit
    def log_in():
        try:
            member = desk.log_in(flask.request.form.get("name", ""), flask.request.form.get("password", ""),
                                 flask.request.remote_addr)
        except DeskError as refusal:
            return flask.render_template("staff/login.html", refusal=refusal.message), refusal.status, \
                _waits(refusal)
        flask.session.clear()  # a new session at each login, never one a visitor brought
        flask.session.permanent = True
        flask.session["staff_id"], flask.session["generation"] = member.id, member.generation
        target = flask.request.args.get("next", "")
        # Only a path of this desk: never an address elsewhere.
        safe = target.startswith("/staff/") and not target.startswith("//") and "\\" not in target
        return flask.redirect(target if safe else flask.url_for("staff.queue"))

    @pages.post("/logout")
    def log_out():
        member = session_member()
        if member is not None:
            desk.log_out(member)  # every session of theirs, not this cookie alone
        flask.session.clear()
        return flask.redirect(flask.url_for("staff.login"))

    @pages.get("/")
    @signed_in()
    def queue(member):
        return flask.render_template("staff/queue.html", waiting=desk.waiting_requests())

    @pages.post("/requests/<int:request_id>/approve")
    @signed_in()
    def approve(member, request_id):
        granted = desk.approve(request_id, member.who)
        return flask.render_template("staff/done.html", words=f"Request {request_id} approved: "
                                     + APPROVAL_WORDS[granted.outcome], licence=granted.licence)

    @pages.post("/requests/<int:request_id>/deny")
    @signed_in()
    def deny(member, request_id):
        desk.deny(request_id, flask.request.form.get("reason", ""), member.who,
                  note=flask.request.form.get("note", ""))
        return flask.redirect(flask.url_for("staff.queue"))

    @pages.get("/search")
    @signed_in()
    def search(member):
        text = flask.request.args.get("q", "")
        return flask.render_template("staff/search.html", text=text, found=desk.search(text))

    @pages.get("/orders/<number>")
    @signed_in()
    def order(member, number):
        return flask.render_template("staff/order.html", **desk.order_view(number))

    @pages.post("/orders/<number>")
    @signed_in()
    def change_order(member, number):
        form = flask.request.form
        seats = _number(form["seats"], "seats") if form.get("seats", "").strip() else None
        expires = parse_date(form["expires"]) if form.get("expires", "").strip() else None
        features = [form["features"]] if form.get("features", "").strip() else None
        transfers = _number(form["transfers"], "transfers") if form.get("transfers", "").strip() else None
        desk.change_order(number, member.who, seats=seats, expires=expires, features=features, transfers=transfers)
        return flask.redirect(flask.url_for("staff.order", number=number))

    @pages.post("/orders/<number>/end")
    @signed_in()
    def end_order(member, number):
        retired = desk.end_order(number, flask.request.form.get("reason", ""), member.who)
        return flask.render_template("staff/done.html", order=number, words=f"Order {number} ended: {retired} "
                                     "machine(s) retired. Licences handed out run to their own last day.")

    @pages.post("/orders/<number>/issue")
    @signed_in()
    def issue(member, number):
        issued = desk.issue_for(number, flask.request.form.get("code", ""), member.who)
        words = ("The machine holds a seat of the order already: a fresh licence for it." if issued.outcome ==
                 "reissued" else f"The machine took a seat of order {number}: its licence.")
        return flask.render_template("staff/done.html", words=words, licence=issued.licence, order=number)

    @pages.get("/customers/<int:customer_id>")
    @signed_in()
    def customer(member, customer_id):
        return flask.render_template("staff/customer.html", **desk.customer_view(customer_id))

    @pages.get("/customers/<int:customer_id>/erase")
    @signed_in("admin")
    def confirm_erase(member, customer_id):
        return flask.render_template("staff/erase.html", **desk.customer_view(customer_id))

    @pages.post("/customers/<int:customer_id>/erase")
    @signed_in("admin")
    def erase(member, customer_id):
        erased = desk.erase_customer(customer_id, member.who)
        return flask.render_template("staff/done.html", words=f"Customer {customer_id} erased: " + ", ".join(
            f"{count} {what}" for what, count in erased.items()) + ". Their orders and seats stay in the books.")

    @pages.get("/machines/<int:machine_id>")
    @signed_in()
    def machine(member, machine_id):
        view = desk.machine_view(machine_id)
        pasted = flask.request.args.get("compare", "")
        comparison = None
        if pasted.strip():
            try:
                comparison = wren.compare_codes(view["machine"].code, pasted, repair=True)
            except wren.NotACode as error:
                comparison = f"The text is not a machine code: {error}"
        return flask.render_template("staff/machine.html", pasted=pasted, comparison=comparison, **view)

    @pages.post("/machines/<int:machine_id>/retire")
    @signed_in()
    def retire(member, machine_id):
        desk.retire(machine_id, flask.request.form.get("why", ""), member.who)
        return flask.redirect(flask.url_for("staff.machine", machine_id=machine_id))

    @pages.post("/machines/<int:machine_id>/reissue")
    @signed_in()
    def reissue(member, machine_id):
        licence = desk.reissue(machine_id, member.who)
        return flask.render_template("staff/done.html", words=f"A fresh licence for machine {machine_id}.",
                                     licence=licence)

    @pages.get("/licences/<int:licence_id>.txt")
    @signed_in()
    def licence(member, licence_id):
        return licence_file(desk.licence_text(licence_id))

    @pages.get("/new")
    @signed_in()
    def new(member):
        return flask.render_template("staff/new.html")

    @pages.post("/new/<kind>")
    @signed_in()
    def add(member, kind):
        form = flask.request.form
        if kind == "product":
            lifetime = form.get("lifetime", "").strip()
            desk.add_product(form.get("name", "").strip(), parse_pieces(form.get("tolerate", "")),
                             _number(lifetime, "lifetime") if lifetime else None, who=member.who,
                             features=[form.get("features", "")])
            return flask.render_template("staff/done.html", words=f"Product {form.get('name')!r} added.")
        if kind == "customer":
            customer_id = desk.add_customer(form.get("name", "").strip(), form.get("email", "").strip(), member.who)
            return flask.render_template("staff/done.html", words=f"Customer {customer_id} added.")
        if kind == "order":
            customer = form.get("customer", "").strip()
            expires = form.get("expires", "").strip()
            number, key = desk.add_order(
                form.get("product", ""), _number(form.get("seats", ""), "seats"), expires=parse_date(expires) if expires
                else None, transfers=_number(form.get("transfers", "1") or "1", "transfers"), who=member.who,
                customer_id=_number(customer, "customer") if customer else None,
                features=[form["features"]] if form.get("features", "").strip() else None)
            return flask.render_template("staff/done.html", words=f"Order {number} added. Give the customer its "
                                         "key; it is shown this once.", secret=key, order=number)
        raise DeskError(404, "there is nothing of that kind to add")

    @pages.get("/admin")
    @signed_in("admin")
    def admin(member):
        return flask.render_template("staff/admin.html", staff=desk.staff_list(), tokens=desk.token_list(),
                                     roles=ROLES)

    @pages.post("/admin/staff")
    @signed_in("admin")
    def add_staff(member):
        name = flask.request.form.get("name", "").strip()
        password = desk.add_staff(name, flask.request.form.get("role", ""), who=member.who)
        return flask.render_template("staff/done.html", words=f"Staff member {name!r} added. Their first "
                                     "password is shown this once.", secret=password)

    @pages.post("/admin/staff/<action>")
    @signed_in("admin")
    def change_staff(member, action):
        form = flask.request.form
        name = form.get("name", "")
        if action == "role":
            desk.set_role(name, form.get("role", ""), who=member.who)
        elif action == "disable":
            desk.disable_staff(name, who=member.who)
        elif action == "enable":
            desk.enable_staff(name, who=member.who)
        else:
            raise DeskError(404, "there is no such change of a staff account")
        return flask.redirect(flask.url_for("staff.admin"))

    @pages.post("/admin/tokens")
    @signed_in("admin")
    def add_token(member):
        token = desk.add_token(flask.request.form.get("scope", ""), who=member.who)
        return flask.render_template("staff/done.html", words="A new API token; it is shown this once.",
                                     secret=token)

    @pages.post("/admin/tokens/<int:token_id>/revoke")
    @signed_in("admin")
    def revoke_token(member, token_id):
        desk.revoke_token(token_id, who=member.who)
        return flask.redirect(flask.url_for("staff.admin"))

    @pages.get("/deliveries")
    @signed_in()
    def deliveries(member):
        status = flask.request.args.get("status", "")
        return flask.render_template("staff/deliveries.html", status=status,
                                     deliveries=desk.deliveries(status if status in DELIVERY_STATUSES else ""),
                                     statuses=DELIVERY_STATUSES)

    @pages.post("/deliveries/<int:delivery_id>/again")
    @signed_in()
    def deliver_again(member, delivery_id):
        desk.deliver_again(delivery_id, member.who)
        return flask.redirect(flask.url_for("staff.deliveries"))

    @pages.get("/webhooks")
    @signed_in("admin")
    def webhooks(member):
        return flask.render_template("staff/webhooks.html", webhooks=desk.webhook_list(), types=EVENT_TYPES)

    @pages.post("/webhooks")
    @signed_in("admin")
    def add_webhook(member):
        webhook_id, secret = desk.add_webhook(flask.request.form.get("url", "").strip(),
                                              flask.request.form.getlist("event"), who=member.who)
        return flask.render_template("staff/done.html", words=f"Webhook {webhook_id} added. Its signing secret is "
                                     "shown this once.", secret=secret)

    @pages.post("/webhooks/<int:webhook_id>/remove")
    @signed_in("admin")
    def remove_webhook(member, webhook_id):
        desk.remove_webhook(webhook_id, who=member.who)
        return flask.redirect(flask.url_for("staff.webhooks"))

    @pages.get("/password")
    @signed_in()
    def password(member):
        return flask.render_template("staff/password.html")

    @pages.post("/password")
    @signed_in()
    def change_password(member):
        form = flask.request.form
        try:
            desk.log_in(member.name, form.get("current", ""), flask.request.remote_addr)
        except DeskError as refusal:
            return flask.render_template("staff/password.html", refusal=refusal.message), refusal.status, \
                _waits(refusal)
        if form.get("new", "") != form.get("again", ""):
            return flask.render_template("staff/password.html", refusal="the two new passwords differ"), 400
        # Every other session of theirs ends; this one goes on.
        flask.session["generation"] = desk.set_password(member.id, form.get("new", ""), member.who)
        return flask.render_template("staff/done.html", words="Your password is changed; every other session of "
                                     "yours has ended.")

    @pages.get("/audit")
    @signed_in()
    def audit(member):
        given = {name: flask.request.args.get(name, "") for name in ("who", "action", "subject")}
        return flask.render_template("staff/audit.html", given=given, entries=desk.audit_log(**given))

    @pages.context_processor
    def who_is_in():
        return {"staff_member": flask.g.get("staff")}

    return pages
