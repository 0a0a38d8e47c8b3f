"""A desk served on loopback (wren-desk serve, SQLite) for the tests of the online clients, with orders made as each
case needs them, and loopback sockets that refuse or never answer."""

import contextlib
import pathlib
import signal
import socket
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "desk" / "tests"))

from serving import Served, make_desk, run_desk  # noqa: E402

# Codes of machines that are not this one: the golden table's first, and the same with other drives.
TYPICAL = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"
OTHER_DISK = "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRU"
THIRD_DISK = "FFKFFFFF000706C7417WAWCC4N7127458-QKWUKQUHKGSRKGMQKGKRU"
# A product whose licences last five days: one that ends within the default seven days of ensure.
SHORT = "Acme Short"
SHORT_DAYS = 5
PLENTY = {"login": "1000 per hour", "self_service": "1000 per hour", "api": "1000 per hour"}


class LiveDesk:
    """A served desk with the product "Acme Editor" (licences without a last day) and SHORT."""

    def __init__(self, folder: pathlib.Path, limits=None):
        self.state = folder / "state"
        made = make_desk(self.state, limits=limits or PLENTY)
        self.keyring = made["public_key"]
        run_desk("product", "add", SHORT, "--state", str(self.state), "--tolerate", "ip_address", "--lifetime",
                 str(SHORT_DAYS))
        self.served = Served(self.state, folder / "serve.log", workers=1)
        self.url = self.served.url

    def order(self, product="Acme Editor", seats=1, transfers=1, expires=None) -> str:
        """A new order's key."""
        done = run_desk("order", "add", "--state", str(self.state), "--product", product, "--seats", str(seats),
                        "--transfers", str(transfers), *(["--expires", expires] if expires else []))
        return done.stdout.splitlines()[1].split(" ", 2)[-1]

    def stop(self):
        self.served.stop()


def activation_cases(desk: LiveDesk):
    """Activations in turn, each with what the desk answers: (order key, code, outcome, HTTP status, words in the
    reason). One order of one seat and one transfer, an order that ended, and a key that is none."""
    key = desk.order(seats=1, transfers=1)
    ended = desk.order(expires="2020-01-01")
    return [
        (key, TYPICAL, "activated", 201, ""),
        (key, TYPICAL, "reissued", 200, ""),
        (key, OTHER_DISK, "transferred", 201, ""),
        (key, THIRD_DISK, "queued", 409, "waits for staff"),
        ("wren-order-not-one-of-the-desks", TYPICAL, "refused", 404, "no order with this key"),
        (ended, TYPICAL, "refused", 403, "ended on 2020-01-01"),
    ]


@contextlib.contextmanager
def silent_desk():
    """The address of a desk that takes the connection and never answers: a loopback socket whose backlog accepts
    it, which nobody reads."""
    with socket.socket() as listening:
        listening.bind(("127.0.0.1", 0))
        listening.listen(8)
        yield f"http://127.0.0.1:{listening.getsockname()[1]}"


def refusing_desk() -> str:
    """The address of a desk that is down: a loopback port nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}"


def killed_before_the_rename(command, environment):
    """Runs `command`, which says "renaming" on standard output just before it renames a written file over the
    old one and then waits, and kills it there with SIGKILL: a machine that lost its power between the two."""
    product = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=environment)
    try:
        assert product.stdout.readline() == "renaming\n", "the program never came to the rename"
    finally:
        product.send_signal(signal.SIGKILL)
        product.wait()
