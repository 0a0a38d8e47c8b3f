"""What the tests of webhooks and mails listen with, on loopback alone: an HTTP endpoint that answers as told and
keeps what it got, an SMTP server (aiosmtpd) that keeps each mail, and the receiver that docs/desk.md gives
vendors, taken from the document itself."""

import email
import email.policy
import http.server
import json
import re
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from conftest import ROOT, free_loopback_port

PATIENCE = 120


def documented_receiver():
    """`verified(secret, header, body, now=None)` as docs/desk.md writes it."""
    text = (ROOT / "docs" / "desk.md").read_text(encoding="utf-8")
    code = re.search(r"```python\n(.*?def verified.*?)```", text, re.S).group(1)
    names = {}
    exec(compile(code, "docs/desk.md", "exec"), names)  # noqa: S102 (the project's own document)
    return names["verified"]


class Receiver:
    """An HTTP endpoint on 127.0.0.1 that answers each POST with the next of `answers` (then 200) and keeps each
    request's headers and body. With `hold`, it answers only once `release` is set, after setting `arrived`."""

    def __init__(self, answers=(), port=0, hold=False):
        self.answers, self.received = list(answers), []
        self.arrived, self.release = threading.Event(), threading.Event()
        if not hold:
            self.release.set()
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                receiver.received.append({"headers": dict(self.headers), "body": body, "path": self.path})
                receiver.arrived.set()
                receiver.release.wait(PATIENCE)
                status = receiver.answers.pop(0) if receiver.answers else 200
                self.send_response(status)
                if 300 <= status < 400:
                    self.send_header("Location", receiver.url + "/moved")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def events(self):
        return [json.loads(request["body"]) for request in self.received]

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


class MailServer:
    """aiosmtpd's SMTP server on 127.0.0.1 (`port`: a free one by default), keeping each mail as parsed. With
    `tls` (an ssl.SSLContext of the server's certificate) it takes mail only after STARTTLS, and only from `login`
    (a user and password), when given."""

    def __init__(self, port=None, tls=None, login=None):
        self.mails, self.logins = [], []
        self.port = port or free_loopback_port()
        server = self

        class Keeper:
            async def handle_DATA(self, _server, _session, envelope):
                server.mails.append((envelope.rcpt_tos,
                                     email.message_from_bytes(envelope.content, policy=email.policy.default)))
                return "250 kept"

        def authenticator(_server, _session, _envelope, mechanism, data):
            given = (data.login.decode(), data.password.decode())
            server.logins.append((mechanism, given[0]))
            return AuthResult(success=given == login, handled=False)  # not handled: aiosmtpd answers 535

        options = {"tls_context": tls, "require_starttls": True} if tls else {}
        if login:
            options.update(authenticator=authenticator, auth_required=True)
        self.controller = Controller(Keeper(), hostname="127.0.0.1", port=self.port, **options)
        self.controller.start()

    def close(self):
        self.controller.stop()


def loopback_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and its key, as files in `folder`: (certificate, key)."""
    import datetime
    import ipaddress
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                   .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
                   .not_valid_after(now + datetime.timedelta(days=1))
                   .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                                  critical=False)
                   .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                   .sign(key, hashes.SHA256()))
    paths = folder / "mail.crt", folder / "mail.key"
    paths[0].write_bytes(certificate.public_bytes(serialization.Encoding.PEM))
    paths[1].write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return paths
