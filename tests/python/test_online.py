"""wren.online against a real desk served on loopback: every outcome of activate and renew, each state of ensure,
429 with Retry-After, a desk that is down or never answers, renewal within N days and not before, a write killed
before its rename, and a clock behind the state file."""

import contextlib
import json
import os
import sys
import time

import pytest

import wren
import wren.online
from online_desk import ROOT, SHORT, SHORT_DAYS, TYPICAL, LiveDesk, activation_cases, killed_before_the_rename, \
    refusing_desk, silent_desk

DAY = 24 * 60 * 60


@pytest.fixture(scope="module")
def desk(tmp_path_factory):
    served = LiveDesk(tmp_path_factory.mktemp("online"))
    yield served
    served.stop()


def test_activation_answers_every_outcome_and_a_refusal_is_an_answer(desk):
    for order_key, code, outcome, status, words in activation_cases(desk):
        answer = wren.online.activate(desk.url, order_key, code=code)
        assert (answer.outcome, answer.status, answer.retry_after) == (outcome, status, None), (order_key, code)
        assert words in answer.reason
        if outcome in ("activated", "reissued", "transferred"):
            assert wren.check_licence(answer.licence, desk.keyring, product="Acme Editor", code=code).holds
        else:
            assert answer.licence is None


def test_renewal_gives_a_fresh_licence_for_the_current_code_and_refuses_another_vendors(desk):
    issued = wren.online.activate(desk.url, desk.order(), code=TYPICAL).licence
    renewed = wren.online.renew(desk.url, issued, code=TYPICAL)
    assert (renewed.outcome, renewed.status) == ("renewed", 200)
    assert wren.check_licence(renewed.licence, desk.keyring, code=TYPICAL).holds
    foreign = wren.issue_licence(wren.key_pair().secret_key, TYPICAL, product="Acme Editor")
    refused = wren.online.renew(desk.url, foreign, code=TYPICAL)
    assert (refused.outcome, refused.status, refused.licence) == ("refused", 403, None)
    assert "cannot be renewed" in refused.reason


@pytest.mark.parametrize("call, arguments", [
    (wren.online.activate, ("ftp://desk.example.com", "key")),
    (wren.online.activate, ("http://desk.example.com", "key")),  # plain HTTP off loopback
    (wren.online.activate, ("https://desk.example.com", " ")),
    (wren.online.activate, ("https://desk.example.com/?q=1", "key")),
    (wren.online.renew, ("https://desk.example.com", "")),
])
def test_bad_arguments_raise_before_anything_is_sent(call, arguments):
    with pytest.raises(wren.InvalidArgument):
        call(*arguments, code=TYPICAL)


@pytest.mark.parametrize("named", [{"timeout": 0}, {"timeout": True}, {"renew_days": -1}])
def test_bad_arguments_of_ensure_raise(tmp_path, named):
    with pytest.raises(wren.InvalidArgument):
        wren.online.ensure("https://desk.example.com", tmp_path / "l", "key", "Acme Editor", **named)


def test_a_rate_limit_is_answered_with_retry_after_or_waited_out_within_the_time(tmp_path):
    limited = LiveDesk(tmp_path, limits={"api": "1 per 4 seconds"})
    try:
        key = limited.order(seats=3)
        assert limited.served.post_json("/api/v1/activations", {"order_key": key, "code": TYPICAL})[0] == 201
        # The window ends later than this call may last: answered at once, saying when.
        busy = wren.online.activate(limited.url, key, code=TYPICAL, timeout=0.5)
        assert (busy.outcome, busy.status, busy.licence) == ("unavailable", 429, None)
        assert 1 <= busy.retry_after <= 4
        # The window ends within the call's time: waited out, and the activation (idempotent) goes through.
        assert wren.online.activate(limited.url, key, code=TYPICAL, timeout=20).outcome == "reissued"
    finally:
        limited.stop()


def test_a_desk_that_never_answers_ends_the_call_within_its_time(tmp_path):
    with silent_desk() as url:
        began = time.monotonic()
        answer = wren.online.activate(url, "key", code=TYPICAL, timeout=1)
        # A bound, not a pace: without the timeout the call would wait for ever.
        assert time.monotonic() - began < 10
        assert (answer.outcome, answer.status) == ("unavailable", None)
        assert "timed out" in answer.reason


@pytest.fixture
def licensed(desk, tmp_path):
    """A licence file of the SHORT product for this machine, activated by ensure, and its order's key."""
    key = desk.order(SHORT)
    path = tmp_path / "acme.licence"
    start = wren.online.ensure(desk.url, path, desk.keyring, SHORT, order_key=key, renew_days=0)
    assert (start.state, start.days_left) == ("licensed", SHORT_DAYS), start.message
    assert start.licence == path.read_text()
    assert oct(path.stat().st_mode & 0o777) == "0o600"
    return path, key


def test_ensure_renews_within_its_days_and_not_before(desk, licensed):
    path, _ = licensed
    # The same day's licence of the desk is the same text: this one is told from it by a line at its end.
    first = path.read_text() + "\n"
    path.write_text(first)
    kept = wren.online.ensure(desk.url, path, desk.keyring, SHORT, renew_days=SHORT_DAYS - 1)
    assert (kept.state, kept.licence, kept.days_left) == ("licensed", first, SHORT_DAYS)
    assert path.read_text() == first
    renewed = wren.online.ensure(desk.url, path, desk.keyring, SHORT, renew_days=SHORT_DAYS)
    assert renewed.state == "renewed", renewed.message
    assert path.read_text() == renewed.licence != first
    assert renewed.check.holds and str(SHORT_DAYS) in renewed.message


@pytest.mark.parametrize("unreachable", ["refused", "silent"])
def test_a_desk_out_of_reach_leaves_the_licence_in_force_and_asks_for_activation_without_one(desk, licensed,
                                                                                              unreachable):
    path, key = licensed
    first = path.read_text()
    with silent_desk() if unreachable == "silent" else contextlib.nullcontext(refusing_desk()) as url:
        offline = wren.online.ensure(url, path, desk.keyring, SHORT, timeout=1)
        assert (offline.state, offline.licence) == ("offline", first)
        assert offline.may_run and path.read_text() == first
        path.unlink()
        needs = wren.online.ensure(url, path, desk.keyring, SHORT, order_key=key, timeout=1)
    assert (needs.state, needs.licence, needs.page_url) == ("needs_activation", None, url + "/")
    assert needs.code == wren.machine_code() and needs.code in needs.message and url + "/" in needs.message
    assert not needs.may_run and not path.exists()


def test_each_state_of_ensure_without_a_licence_in_force(desk, tmp_path):
    taken = desk.order(seats=1, transfers=0)
    wren.online.activate(desk.url, taken, code=TYPICAL)
    foreign_pair = wren.key_pair()
    expired = wren.issue_licence(foreign_pair.secret_key, wren.machine_code(), product="Acme Editor",
                                 expires="2026-12-31", issued_at=1_790_000_000)
    cases = [  # (licence text or None, keyring, order key, state, words in the message)
        (None, desk.keyring, None, "needs_activation", desk.url + "/"),
        (None, desk.keyring, taken, "waiting_for_staff", "waits for the vendor's staff"),
        (None, desk.keyring, "wren-order-unknown", "refused", "there is no order with this key"),
        (None, desk.keyring, desk.order(), "licensed", "licensed"),
        # A licence of another machine is no licence here: activated with the key, else the offline path.
        (wren.online.activate(desk.url, desk.order(), code=TYPICAL).licence, desk.keyring, None, "needs_activation",
         "needs a licence"),
        # Expired, and its renewal refused (the desk did not sign it).
        (expired, foreign_pair.public_key, None, "expired", "ended on 2026-12-31"),
    ]
    for number, (text, keyring, key, state, words) in enumerate(cases):
        path = tmp_path / f"{number}.licence"
        if text is not None:
            path.write_text(text)
        start = wren.online.ensure(desk.url, path, keyring, "Acme Editor", order_key=key)
        assert start.state == state, (number, start.message)
        assert words in start.message, (number, start.message)
        assert start.may_run == (state == "licensed")
        assert (path.read_text() if path.exists() else None) == (start.licence if state == "licensed" else text)


@pytest.mark.parametrize("ahead, state", [(3 * DAY, "clock_behind"), (2 * 60 * 60, "licensed")])
def test_a_clock_turned_back_past_a_day_is_caught_by_the_state_file(desk, licensed, ahead, state):
    path, _ = licensed
    seen = path.parent / (path.name + ".state")
    assert json.loads(seen.read_text())["last_held"] <= time.time(), "ensure notes when a licence held"
    seen.write_text(json.dumps({"last_held": int(time.time() + ahead)}))
    start = wren.online.ensure(desk.url, path, desk.keyring, SHORT, renew_days=0)
    assert start.state == state, start.message
    if state == "clock_behind":
        assert start.licence is None and not start.may_run and "clock" in start.message


def test_a_write_killed_before_its_rename_leaves_the_old_licence_whole(desk, licensed):
    path, _ = licensed
    first = path.read_text() + "\n"  # told from the renewed licence, as above
    path.write_text(first)
    # A product renewing its licence, stopped for good just before the new file is renamed over the old one.
    script = f"""
import os, sys
import wren.online
real_replace = os.replace
def replace(source, target):
    if os.fspath(target) == {str(path)!r}:
        print("renaming", flush=True)
        sys.stdin.read()
    real_replace(source, target)
os.replace = replace
wren.online.ensure({desk.url!r}, {str(path)!r}, {desk.keyring!r}, {SHORT!r}, renew_days={SHORT_DAYS})
"""
    killed_before_the_rename([sys.executable, "-c", script],
                             dict(os.environ, PYTHONPATH=str(ROOT / "python" / "src")))
    assert path.read_text() == first
    scratch = [found for found in path.parent.iterdir() if found.name.startswith("." + path.name)]
    assert len(scratch) == 1 and scratch[0].read_text() != first, "the new licence was written, not renamed"
    assert wren.check_licence(scratch[0].read_text(), desk.keyring, product=SHORT).holds
    # The next start renews all the same.
    assert wren.online.ensure(desk.url, path, desk.keyring, SHORT, renew_days=SHORT_DAYS).state == "renewed"
