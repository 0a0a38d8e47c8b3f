"""Mails to customers and staff, through a real SMTP server on loopback (aiosmtpd), each parsed back with Python's
email package: the request received, the licence attached when approved, the customer's reason (never staff's
note) when denied, and a mail server that is down delaying the mail, never the request."""

import datetime
import json
import random
import ssl

import pytest

from wren_desk import state
from wren_desk.deliverer import Deliverer, check_smtp

from conftest import TYPICAL, disk, free_loopback_port
from serving import make_desk, run_desk
from telling import MailServer, loopback_certificate

STAFF = "licences@acme.example"


def lines(text):
    return text.replace("\r\n", "\n")


@pytest.fixture
def mail_server():
    server = MailServer()
    yield server
    server.close()


def deliverer_of(desk, port):
    return Deliverer(desk, smtp={"host": "127.0.0.1", "port": port, "security": "none",
                                 "from": "Acme licences <licences@acme.example>"}, jitter=random.Random(7))


@pytest.fixture
def full_order(desk):
    desk.vendor_name, desk.staff_mail, desk.support_contact = "Acme Software", (STAFF,), "support@acme.example"
    number, key = desk.add_order("Acme Editor", 1, "Ada Customer", "ada@example.com", transfers=0)
    desk.activate(key, TYPICAL)
    return number, key


def test_a_waiting_request_mails_the_customer_and_staff_and_its_approval_brings_the_licence(desk, full_order,
                                                                                          mail_server):
    number, key = full_order
    waiting = desk.activate(key, disk(1))
    deliverer = deliverer_of(desk, mail_server.port)
    assert deliverer.deliver_due() == 2
    (customer_to, received), (staff_to, to_staff) = mail_server.mails
    assert customer_to == ["ada@example.com"] and staff_to == [STAFF]
    assert received["Subject"] == f"Acme Software: we received your request for order {number}"
    assert received["From"] == "Acme licences <licences@acme.example>"
    body = received.get_content()
    assert "Dear Ada Customer" in body and "support@acme.example" in body and key not in body
    assert f"Request {waiting.request} for order {number}" in to_staff.get_content()
    granted = desk.approve(waiting.request, "staff:ada")
    assert deliverer.deliver_due() == 1
    (to, approved) = mail_server.mails[2]
    assert to == ["ada@example.com"] and approved["Subject"] == f"Acme Software: your licence for order {number}"
    (attachment,) = list(approved.iter_attachments())
    assert attachment.get_filename() == "licence.txt" and attachment.get_content_type() == "text/plain"
    assert lines(attachment.get_content()) == lines(granted.licence), "the licence as issued (lines as mail sends them)"
    assert lines(granted.licence) in lines(approved.get_body(("plain",)).get_content())


def test_a_denial_mails_the_customers_reason_and_never_the_staff_note(desk, full_order, mail_server):
    _, key = full_order
    waiting = desk.activate(key, disk(1))
    desk.deny(waiting.request, "the order is for one machine", "staff:ada", note="ticket 4711: suspected resale")
    deliverer_of(desk, mail_server.port).deliver_due()
    denied = mail_server.mails[-1][1]
    assert "the order is for one machine" in denied.get_content()
    assert all("4711" not in mail.as_string() for _, mail in mail_server.mails)
    assert any("4711" in (entry.after or "") for entry in desk.audit_log(action="request denied"))


def test_a_mail_server_down_delays_the_mail_never_the_request(desk, clock, full_order):
    _, key = full_order
    port = free_loopback_port()
    waiting = desk.activate(key, disk(1))  # answered while no mail server listens
    assert waiting.outcome == "queued"
    deliverer = deliverer_of(desk, port)
    assert deliverer.deliver_due() == 2
    assert [row.status for row in desk.deliveries()] == ["pending", "pending"]
    server = MailServer(port)
    try:
        clock.now += datetime.timedelta(seconds=5)
        assert deliverer.deliver_due() == 2
        assert sorted(to for to, _ in server.mails) == [["ada@example.com"], [STAFF]]
        assert deliverer.deliver_due() == 0
    finally:
        server.close()


def test_without_a_mail_setting_mails_fail_at_once_and_are_named_so(desk, full_order):
    _, key = full_order
    desk.activate(key, disk(1))
    Deliverer(desk).deliver_due()
    mails = [row for row in desk.deliveries() if row.mail_to]
    assert [(row.status, row.last_error) for row in mails] == [("failed", "ValueError: the desk has no smtp setting")] * 2


def test_the_mail_settings_of_a_state_folder_reach_the_deliverer(tmp_path, mail_server):
    folder = tmp_path / "state"
    made = make_desk(folder, seats=1, transfers=0)
    conf = folder / "desk.conf"
    conf.write_text(json.dumps({**json.loads(conf.read_text()), "vendor_name": "Acme Software", "staff_mail": [STAFF],
                                "smtp": {"host": "127.0.0.1", "port": mail_server.port, "security": "none",
                                         "from": "licences@acme.example"}}))
    desk = state.open_desk(str(folder))
    try:
        desk.activate(made["order_key"], TYPICAL)
        desk.activate(made["order_key"], disk(1))
    finally:
        desk.engine.dispose()
    run_desk("deliver", "--once", "--state", str(folder))
    assert sorted(to for to, _ in mail_server.mails) == [["ada@example.com"], [STAFF]]
    assert all(mail["From"] == "licences@acme.example" and "Acme Software" in mail["Subject"]
               for to, mail in mail_server.mails if to != [STAFF])


@pytest.mark.parametrize("smtp, words", [
    ({"port": 25, "from": "a@b.example"}, "a host and a from address"),
    ({"host": "mail.example"}, "a host and a from address"),
    ({"host": "mail.example", "from": "a@b.example", "security": "ssl"}, "starttls, tls or none"),
    ({"host": "mail.example", "from": "a@b.example", "user": "desk"}, "needs its password_file"),
    ({"host": "mail.example", "from": "a@b.example", "password": "secret"}, "no such setting: password"),
])
def test_a_mail_setting_that_cannot_work_is_refused_naming_why(smtp, words):
    with pytest.raises(ValueError, match=words):
        check_smtp(smtp)


def test_starttls_checks_the_servers_certificate_and_logs_in_with_the_password_file(desk, clock, full_order,
                                                                                  tmp_path):
    certificate, key = loopback_certificate(tmp_path)
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(certificate, key)
    (tmp_path / "smtp-password").write_text("relay password\n")
    server = MailServer(tls=tls, login=("desk", "relay password"))
    smtp = {"host": "127.0.0.1", "port": server.port, "security": "starttls", "user": "desk",
            "password_file": str(tmp_path / "smtp-password"), "from": "licences@acme.example"}
    try:
        desk.activate(full_order[1], disk(1))
        untrusted = Deliverer(desk, smtp=smtp, jitter=random.Random(7))
        assert untrusted.deliver_due() == 2 and server.mails == [] and server.logins == []
        assert all("CERTIFICATE_VERIFY_FAILED" in row.last_error for row in desk.deliveries())
        (tmp_path / "wrong-password").write_text("guessed\n")
        clock.now += datetime.timedelta(seconds=5)
        refused = Deliverer(desk, smtp={**smtp, "ca_file": str(certificate),
                                        "password_file": str(tmp_path / "wrong-password")})
        assert refused.deliver_due() == 2 and server.mails == []
        assert all("SMTPAuthenticationError" in row.last_error and "guessed" not in row.last_error
                   for row in desk.deliveries())
        server.logins.clear()
        clock.now += datetime.timedelta(seconds=30)
        trusted = Deliverer(desk, smtp={**smtp, "ca_file": str(certificate)}, jitter=random.Random(7))
        assert trusted.deliver_due() == 2
        assert len(server.mails) == 2 and server.logins == [("PLAIN", "desk")] * 2
        assert all("relay password" not in (row.last_error or "") for row in desk.deliveries())
    finally:
        server.close()
