"""libwren-online through `wren-licence activate/renew/ensure` and a C program, against a desk served on loopback:
the same table of activations as wren.online, the exit statuses, the same sentences as Python, a desk out of
reach, 429, HTTPS with a test CA (and another CA refused), a write killed before its rename, and the C interface
under Valgrind. WREN_LICENCE names the built
wren-licence, WREN_ONLINE_C_TEST the C test program, WREN_RENAME_STALL the library that stalls a rename."""

import contextlib
import json
import os
import shutil
import subprocess
import sys
import time

import pytest

import wren
import wren.online
from online_desk import ROOT, SHORT, SHORT_DAYS, TYPICAL, LiveDesk, activation_cases, killed_before_the_rename, \
    refusing_desk, silent_desk
from tls_desk import TlsDesk, make_authority

# glibc's reports that are no fault of ours, each with its reason, as scripts/memcheck uses them.
SUPPRESSIONS = ROOT / "tests" / "valgrind.supp"

EXIT_STATUS = {"activated": 0, "reissued": 0, "transferred": 0, "renewed": 0, "refused": 1, "queued": 3,
               "unavailable": 3}


@pytest.fixture(scope="module")
def desk(tmp_path_factory):
    served = LiveDesk(tmp_path_factory.mktemp("commands"))
    yield served
    served.stop()


def wren_licence(*arguments, order_key=None, environment=None):
    return subprocess.run([os.environ["WREN_LICENCE"], *arguments], capture_output=True, text=True,
                          input=order_key or "", env=dict(os.environ, **(environment or {})))


def test_activate_answers_every_outcome_with_its_exit_status_and_never_shows_the_key(desk, tmp_path):
    for number, (order_key, code, outcome, status, words) in enumerate(activation_cases(desk)):
        out = tmp_path / f"{number}.licence"
        done = wren_licence("activate", desk.url, "--order-key-file", "-", "--out", str(out), "--code", code,
                            order_key=order_key + "\n")
        assert done.returncode == EXIT_STATUS[outcome], (outcome, done.stderr)
        assert order_key not in done.stdout + done.stderr
        if EXIT_STATUS[outcome] == 0:
            assert done.stdout == f"{outcome}: the licence is in {out}\n"
            assert wren.check_licence(out.read_text(), desk.keyring, code=code).holds
        else:
            assert f"(HTTP {status})" in done.stderr and words in done.stderr and not out.exists()


def test_renew_writes_a_fresh_licence_or_says_why_not(desk, tmp_path):
    first = tmp_path / "first.licence"
    (tmp_path / "key").write_text(desk.order())
    assert wren_licence("activate", desk.url, "--order-key-file", str(tmp_path / "key"), "--out", str(first),
                        "--code", TYPICAL).returncode == 0
    renewed = wren_licence("renew", desk.url, str(first), "--out", str(tmp_path / "renewed"), "--code", TYPICAL)
    assert (renewed.returncode, renewed.stdout) == (0, f"renewed: the licence is in {tmp_path / 'renewed'}\n")
    assert oct((tmp_path / "renewed").stat().st_mode & 0o777) == "0o600"
    (tmp_path / "foreign").write_text(wren.issue_licence(wren.key_pair().secret_key, TYPICAL))
    refused = wren_licence("renew", desk.url, str(tmp_path / "foreign"), "--out", str(tmp_path / "no"), "--code",
                           TYPICAL)
    assert refused.returncode == 1 and "(HTTP 403)" in refused.stderr and not (tmp_path / "no").exists()


@pytest.mark.parametrize("arguments", [
    ["activate", "https://desk.example.com", "--out", "x"],                       # no order key file
    ["activate", "https://desk.example.com", "--order-key-file", "-"],            # no --out
    ["activate", "http://desk.example.com", "--order-key-file", "-", "--out", "x"],  # plain HTTP off loopback
    ["activate", "https://desk.example.com", "--order-key-file", "-", "--out", "x", "--timeout", "0"],
    ["activate", "https://desk.example.com", "--order-key", "wren-order-x", "--out", "x"],
    ["renew", "https://desk.example.com", "--out", "x"],
    ["ensure", "https://desk.example.com", "--licence", "x", "--key", "k"],       # no --product
    ["ensure", "https://desk.example.com", "--licence", "x", "--key", "k", "--product", "P", "--renew-days", "x"],
])
def test_usage_errors_exit_2_before_anything_is_sent(tmp_path, arguments):
    done = wren_licence(*arguments, order_key="wren-order-x\n")
    assert done.returncode == 2, done.stderr
    assert "wren-order-x" not in done.stdout + done.stderr


def test_ensure_says_what_python_says_with_the_exit_status_of_the_state(desk, tmp_path):
    (tmp_path / "keyring").write_text(desk.keyring)
    (tmp_path / "key").write_text(desk.order(seats=2))
    path = tmp_path / "acme.licence"
    common = [desk.url, "--licence", str(path), "--key", str(tmp_path / "keyring"), "--product", "Acme Editor"]
    needs = wren_licence("ensure", *common)
    python = wren.online.ensure(desk.url, path, desk.keyring, "Acme Editor")
    assert (needs.returncode, needs.stdout) == (1, f"needs_activation: {python.message}\n")
    activated = wren_licence("ensure", *common, "--order-key-file", str(tmp_path / "key"), "--json")
    answer = json.loads(activated.stdout)
    assert activated.returncode == 0 and answer["state"] == "licensed" and answer["may_run"]
    assert answer["licence"] == path.read_text() and answer["code"] == wren.machine_code()
    assert answer["message"] == wren.online.ensure(desk.url, path, desk.keyring, "Acme Editor").message
    with silent_desk() as silent:
        offline = wren_licence("ensure", silent, *common[1:], "--renew-days", "9999", "--timeout", "1")
        python = wren.online.ensure(silent, path, desk.keyring, "Acme Editor", renew_days=9999, timeout=1)
    assert (offline.returncode, offline.stdout) == (0, f"licensed: {python.message}\n"), "no last day: never renewed"
    (path.parent / (path.name + ".state")).write_text(json.dumps({"last_held": int(time.time()) + 3 * 86400}))
    behind = wren_licence("ensure", *common)
    assert behind.returncode == 1 and behind.stdout.startswith("clock_behind: ")


@pytest.mark.parametrize("unreachable", ["refused", "silent"])
def test_a_desk_out_of_reach_is_try_again_later_and_keeps_the_licence_in_force(desk, tmp_path, unreachable):
    (tmp_path / "keyring").write_text(desk.keyring)
    path = tmp_path / "short.licence"
    path.write_text(wren.online.activate(desk.url, desk.order(SHORT)).licence)
    with silent_desk() if unreachable == "silent" else contextlib.nullcontext(refusing_desk()) as url:
        began = time.monotonic()
        later = wren_licence("activate", url, "--order-key-file", "-", "--out", str(tmp_path / "x"), "--timeout", "1",
                             order_key="wren-order-x\n")
        offline = wren_licence("ensure", url, "--licence", str(path), "--key", str(tmp_path / "keyring"),
                               "--product", SHORT, "--timeout", "1")
        assert time.monotonic() - began < 20, "each call ends within its time (a bound, not a pace)"
    assert later.returncode == 3 and "cannot answer now" in later.stderr, later.stderr
    assert offline.returncode == 0 and offline.stdout.startswith("offline: "), offline.stdout


def test_a_rate_limited_activation_is_try_again_in_the_seconds_the_desk_names(tmp_path):
    limited = LiveDesk(tmp_path, limits={"api": "1 per hour"})
    try:
        key = limited.order()
        assert limited.served.post_json("/api/v1/activations", {"order_key": key, "code": TYPICAL})[0] == 201
        done = wren_licence("activate", limited.url, "--order-key-file", "-", "--out", str(tmp_path / "x"),
                            "--code", TYPICAL, "--timeout", "2", order_key=key)
        assert done.returncode == 3 and "(HTTP 429)" in done.stderr, done.stderr
        seconds = int(done.stderr.split("try again in ")[1].split(" ")[0])
        assert 1 <= seconds <= 3600
    finally:
        limited.stop()


def test_a_write_killed_before_its_rename_leaves_the_old_licence_whole(desk, tmp_path):
    (tmp_path / "keyring").write_text(desk.keyring)
    path = tmp_path / "short.licence"
    first = wren.online.activate(desk.url, desk.order(SHORT)).licence + "\n"  # told from the renewed one
    path.write_text(first)
    killed_before_the_rename(
        [os.environ["WREN_LICENCE"], "ensure", desk.url, "--licence", str(path), "--key", str(tmp_path / "keyring"),
         "--product", SHORT, "--renew-days", str(SHORT_DAYS)],
        dict(os.environ, LD_PRELOAD=os.environ["WREN_RENAME_STALL"], WREN_STALL_RENAME=str(path)))
    assert path.read_text() == first
    scratch = [found for found in tmp_path.iterdir() if found.name.startswith(".short.licence.")]
    assert len(scratch) == 1 and wren.check_licence(scratch[0].read_text(), desk.keyring, product=SHORT).holds
    again = wren_licence("ensure", desk.url, "--licence", str(path), "--key", str(tmp_path / "keyring"), "--product",
                         SHORT, "--renew-days", str(SHORT_DAYS))
    assert again.returncode == 0 and again.stdout.startswith("renewed: ") and path.read_text() != first


def test_the_c_interface_against_the_desk_and_under_valgrind(desk, tmp_path):
    (tmp_path / "keyring").write_text(desk.keyring)
    program = [os.environ["WREN_ONLINE_C_TEST"], desk.url, str(tmp_path / "keyring"), desk.order(seats=2)]
    (tmp_path / "plain").mkdir()
    done = subprocess.run([*program, str(tmp_path / "plain")], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    if shutil.which("valgrind") is None:
        pytest.skip("Valgrind is not installed (the test command's hardening group installs it)")
    (tmp_path / "checked").mkdir()
    program[3] = desk.order(seats=2)
    checked = subprocess.run(["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                              "--errors-for-leak-kinds=definite,indirect", f"--suppressions={SUPPRESSIONS}",
                              *program, str(tmp_path / "checked")],
                             capture_output=True, text=True)
    assert checked.returncode == 0, checked.stderr


def test_the_examples_activate_at_the_first_start_and_hold_at_the_next(desk, tmp_path):
    examples = [[os.environ["WREN_ONLINE_EXAMPLE"]], [sys.executable, str(ROOT / "examples" / "online_start.py")]]
    for number, example in enumerate(examples):
        path = str(tmp_path / f"{number}.licence")
        key = desk.order()
        needs = subprocess.run([*example, desk.url, path, desk.keyring], capture_output=True, text=True)
        assert (needs.returncode, needs.stdout) == (1, wren.online.ensure(desk.url, path, desk.keyring,
                                                                          "Acme Editor").message + "\n")
        first = subprocess.run([*example, desk.url, path, desk.keyring, key], capture_output=True, text=True)
        assert (first.returncode, first.stdout) == (0, "This computer is licensed.\n"), first.stderr
        assert subprocess.run([*example, desk.url, path, desk.keyring], capture_output=True).returncode == 0


def test_https_with_the_desks_ca_goes_through_and_with_another_ca_is_refused(desk, tmp_path, monkeypatch):
    served = TlsDesk(desk, tmp_path)
    try:
        other = make_authority(tmp_path / "other", "Another CA")
        for authority, trusted in ((served.authority, True), (other, False)):
            monkeypatch.setenv("SSL_CERT_FILE", str(authority))
            key = desk.order()
            python = wren.online.activate(served.url, key, code=TYPICAL, timeout=5)
            command = wren_licence("activate", served.url, "--order-key-file", "-", "--out", str(tmp_path / "c"),
                                   "--code", TYPICAL, "--timeout", "5", order_key=key,
                                   environment={"SSL_CERT_FILE": str(authority)})
            if trusted:
                assert python.outcome == "activated" and command.returncode == 0, command.stderr
            else:
                assert (python.outcome, python.status) == ("unavailable", None)
                assert "certificate verify failed" in python.reason
                assert command.returncode == 3 and "certificate" in command.stderr, command.stderr
    finally:
        served.stop()
