"""A desk over HTTPS for the tests of the online clients: a test CA and a certificate for 127.0.0.1 made with
openssl, and the desk's app (tls_desk_app.py) served by gunicorn with that certificate on loopback."""

import pathlib
import ssl
import subprocess
import urllib.request

from online_desk import ROOT, LiveDesk
from serving import ENVIRONMENT, PATIENCE, free_loopback_port, wait_for


def make_authority(folder: pathlib.Path, name: str) -> pathlib.Path:
    """A test CA (its certificate, ca.pem, and key) in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", str(folder / "ca.key"), "-out", str(folder / "ca.pem"), "-days", "2", "-subj",
                    f"/CN={name}", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign"], check=True, capture_output=True)
    return folder / "ca.pem"


def make_certificate(authority: pathlib.Path, folder: pathlib.Path) -> tuple:
    """A server certificate for 127.0.0.1 signed by the CA in `authority`'s folder: (certificate, key)."""
    ca = authority.parent
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", str(folder / "desk.key"), "-out", str(folder / "desk.csr"), "-subj", "/CN=127.0.0.1"],
                   check=True, capture_output=True)
    (folder / "desk.ext").write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "x509", "-req", "-in", str(folder / "desk.csr"), "-CA", str(ca / "ca.pem"), "-CAkey",
                    str(ca / "ca.key"), "-CAcreateserial", "-out", str(folder / "desk.pem"), "-days", "2",
                    "-extfile", str(folder / "desk.ext")], check=True, capture_output=True)
    return folder / "desk.pem", folder / "desk.key"


class TlsDesk:
    """The desk of a LiveDesk's state folder, served over HTTPS by gunicorn with a certificate of a test CA."""

    def __init__(self, desk: LiveDesk, folder: pathlib.Path):
        self.authority = make_authority(folder / "ca", "Wren test CA")
        certificate, key = make_certificate(self.authority, folder)
        port = free_loopback_port()
        self.url = f"https://127.0.0.1:{port}"
        self.log = open(folder / "gunicorn.log", "a+")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-m", "gunicorn", "--bind", f"127.0.0.1:{port}", "--workers", "1", "--certfile",
             str(certificate), "--keyfile", str(key), "tls_desk_app:app"],
            env=dict(ENVIRONMENT, PYTHONPATH=f"{ENVIRONMENT['PYTHONPATH']}:{ROOT / 'tests' / 'python'}",
                     WREN_TLS_DESK_STATE=str(desk.state)),
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_for(self._listening, "gunicorn serving HTTPS")

    def _listening(self):
        if self.process.poll() is not None:
            self.log.seek(0)
            raise AssertionError(f"gunicorn ended: {self.log.read()[-3000:]}")
        trusting = ssl.create_default_context(cafile=str(self.authority))
        try:
            with urllib.request.urlopen(self.url + "/readyz", timeout=PATIENCE, context=trusting) as answer:
                return answer.status == 200
        except OSError:
            return False

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=120)
        self.log.close()

