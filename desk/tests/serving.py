"""A desk made by its own commands and served as it runs (wren-desk serve: gunicorn, on loopback, on a free port),
for the tests that need a live desk: the browser, workers killed mid-load, backups under load, two desks on one
database."""

import json
import os
import pathlib
import signal
import subprocess
import time
import urllib.error
import urllib.request

from conftest import ROOT, free_loopback_port

# How long any one state may take to come about before a test gives up on it (a bound for a hung server or
# browser, never a pace: every wait ends as soon as its state holds).
PATIENCE = 120
ENVIRONMENT = dict(os.environ, PYTHONPATH=f"{ROOT / 'desk' / 'src'}:{ROOT / 'python' / 'src'}")


def run_desk(*arguments, check=True):
    done = subprocess.run(["/usr/bin/python3", "-m", "wren_desk", *arguments], capture_output=True, text=True,
                          env=ENVIRONMENT, stdin=subprocess.DEVNULL)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def wait_for(state, what):
    deadline = time.monotonic() + PATIENCE
    while True:
        found = state()
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not come about")
        time.sleep(0.05)


def make_desk(state, database=None, limits=None, seats=1, transfers=1):
    """A desk in `state` with the product "Acme Editor" and one order: its public key, the admin's password, the
    order's number and key."""
    shown = dict(line.rsplit(" ", 1) for line in run_desk(
        "init", "--state", str(state), "--no-passphrase", *(["--database", database] if database else [])
    ).stdout.splitlines())
    if limits:
        conf = pathlib.Path(state) / "desk.conf"
        conf.write_text(json.dumps({**json.loads(conf.read_text()), "limits": limits}))
    run_desk("product", "add", "Acme Editor", "--state", str(state), "--tolerate", "ip_address")
    order = run_desk("order", "add", "--state", str(state), "--product", "Acme Editor", "--seats", str(seats),
                     "--transfers", str(transfers), "--customer", "Ada Customer", "--email", "ada@example.com")
    number, key = (line.split(" ", 2)[-1] for line in order.stdout.splitlines())
    return {"public_key": shown["public key"], "admin_password": shown["admin password"], "order_number": number,
            "order_key": key}


class Served:
    """`wren-desk serve` of a state folder until stopped (or killed)."""

    def __init__(self, state, log, workers=2, options=()):
        self.state = str(state)
        self.url = f"http://127.0.0.1:{free_loopback_port()}"
        self.log = open(log, "a+")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-m", "wren_desk", "serve", "--state", self.state, "--bind",
             self.url.removeprefix("http://"), "--workers", str(workers), *options], env=ENVIRONMENT, stdout=self.log,
            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        wait_for(self._ready, "the desk answering /readyz")

    def _ready(self):
        if self.process.poll() is not None:
            self.log.seek(0)
            raise AssertionError(f"wren-desk serve ended: {self.log.read()[-3000:]}")
        try:
            with urllib.request.urlopen(self.url + "/readyz", timeout=PATIENCE) as answer:
                return answer.status == 200
        except OSError:
            return False

    def post_json(self, path, body, timeout=PATIENCE):
        request = urllib.request.Request(self.url + path, data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return answer.status, json.load(answer)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)

    def kill(self):
        """Every process of the desk, master and workers, with SIGKILL: a machine that lost its power."""
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=PATIENCE)
        self.log.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=PATIENCE)
        self.log.close()
