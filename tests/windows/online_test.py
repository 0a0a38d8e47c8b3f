"""wren-licence.exe activate, renew and ensure under Wine, over wren-online.dll and WinHTTP, against a desk served
on loopback (plain HTTP) by the Linux side: the outcomes and their exit statuses, a licence written, the states of
ensure, and a desk that refuses the connection or never answers (each call ends within its time).

Run by scripts/test: WREN_LIBRARY names the Linux libwren (for the desk), WREN_LICENCE_EXE the 64-bit
wren-licence.exe with wren.dll and wren-online.dll beside it."""

import contextlib
import os
import pathlib
import subprocess
import sys
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests" / "python"), str(ROOT / "python" / "src")]

import wren  # noqa: E402
from online_desk import OTHER_DISK, TYPICAL, LiveDesk, activation_cases, refusing_desk, silent_desk  # noqa: E402

WINE_RUN = ROOT / "scripts" / "wine-run"
EXIT_STATUS = {"activated": 0, "reissued": 0, "transferred": 0, "refused": 1, "queued": 3}


@pytest.fixture(scope="module")
def desk(tmp_path_factory):
    served = LiveDesk(tmp_path_factory.mktemp("windows"))
    yield served
    served.stop()


def wren_licence_exe(*arguments, order_key=""):
    # A bound for a program that hangs, which fails the test rather than stopping the run.
    done = subprocess.run([str(WINE_RUN), os.environ["WREN_LICENCE_EXE"], *arguments], capture_output=True,
                          input=order_key.encode(), timeout=300)
    return done.returncode, done.stdout.decode().replace("\r\n", "\n"), done.stderr.decode().replace("\r\n", "\n")


def test_activate_and_renew_answer_each_outcome_with_its_exit_status(desk, tmp_path):
    for number, (order_key, code, outcome, status, words) in enumerate(activation_cases(desk)):
        out = tmp_path / f"{number}.licence"
        returncode, stdout, stderr = wren_licence_exe("activate", desk.url, "--order-key-file", "-", "--out",
                                                      str(out), "--code", code, order_key=order_key + "\n")
        assert returncode == EXIT_STATUS[outcome], (outcome, stderr)
        if returncode == 0:
            assert stdout == f"{outcome}: the licence is in {out}\n"
            assert wren.check_licence(out.read_text(), desk.keyring, code=code).holds
        else:
            assert f"(HTTP {status})" in stderr and words in stderr
    # The machine that took the seat over renews; the one it replaced is refused.
    renewed = tmp_path / "renewed.licence"
    returncode, stdout, stderr = wren_licence_exe("renew", desk.url, str(tmp_path / "2.licence"), "--out",
                                                  str(renewed), "--code", OTHER_DISK)
    assert (returncode, stdout) == (0, f"renewed: the licence is in {renewed}\n"), stderr
    assert wren.check_licence(renewed.read_text(), desk.keyring, code=OTHER_DISK).holds
    returncode, _, stderr = wren_licence_exe("renew", desk.url, str(tmp_path / "0.licence"), "--out",
                                             str(tmp_path / "no"), "--code", TYPICAL)
    assert returncode == 1 and "(HTTP 403)" in stderr and "no longer holds a seat of the order" in stderr
    assert not (tmp_path / "no").exists()


def test_ensure_activates_once_and_then_holds(desk, tmp_path):
    (tmp_path / "keyring").write_text(desk.keyring)
    path = tmp_path / "acme.licence"
    common = ["ensure", desk.url, "--licence", str(path), "--key", str(tmp_path / "keyring"), "--product",
              "Acme Editor"]
    assert wren_licence_exe(*common)[0] == 1
    returncode, stdout, _ = wren_licence_exe(*common, "--order-key-file", "-", order_key=desk.order())
    assert (returncode, stdout) == (0, "licensed: This computer is licensed.\n")
    assert wren_licence_exe(*common)[:2] == (0, "licensed: This computer is licensed.\n")


@pytest.mark.parametrize("unreachable", ["refused", "silent"])
def test_a_desk_out_of_reach_is_try_again_later_within_the_time(tmp_path, unreachable):
    with silent_desk() if unreachable == "silent" else contextlib.nullcontext(refusing_desk()) as url:
        began = time.monotonic()
        returncode, _, stderr = wren_licence_exe("activate", url, "--order-key-file", "-", "--out",
                                                 str(tmp_path / "x"), "--timeout", "2", order_key="wren-order-x\n")
        assert time.monotonic() - began < 30, "the call ends within its time (a bound, not a pace)"
    assert returncode == 3 and "cannot answer now" in stderr, stderr
