"""The desk as a vendor runs it, on SQLite and on PostgreSQL: every worker killed in the middle of a load of
activations loses no licence a client received; a backup taken during a load restores, with every licence confirmed
before it began, into a desk that serves; slow clients hold a thread each, for the read timeout at most, and
never the desk; a full disk answers 503 and loses nothing; two desks on one PostgreSQL share the seats, the rate
limits and the lock-out; wren-desk check and export."""

import concurrent.futures
import csv
import http.cookiejar
import json
import os
import pathlib
import re
import select
import shutil
import socket
import subprocess
import threading
import urllib.error
import urllib.parse
import urllib.request

import pytest
import sqlalchemy as sa

import wren
from wren_desk import schema, store
from wren_desk.app import create_app
from wren_desk.desk import Desk

import local_postgresql
from conftest import TYPICAL
from serving import PATIENCE, Served, make_desk, run_desk, wait_for

DIGITS = "012456789"  # a code's hardware part never holds a 3


def codes(count):
    """`count` codes of machines that differ from the typical one in drive 0's serial alone."""
    assert count <= 9 ** 4
    return [TYPICAL.replace("7127456", "712" + "".join(DIGITS[n // 9 ** i % 9] for i in range(4)))
            for n in range(count)]


class Load:
    """Clients activating machines of one order, as fast as the desk answers, until stopped or the desk is gone;
    what each was given is kept."""

    def __init__(self, served, order_key, clients=8, count=400):
        self._served, self._key = served, order_key
        self._codes = iter(codes(count))
        self._lock = threading.Lock()
        self.received = {}  # code: the licence a client got for it
        self.statuses = []
        self._stopped = threading.Event()
        self._threads = [threading.Thread(target=self._client, daemon=True) for _ in range(clients)]
        for thread in self._threads:
            thread.start()

    def _client(self):
        while not self._stopped.is_set():
            with self._lock:
                code = next(self._codes, None)
            if code is None:
                return
            try:
                status, answer = self._served.post_json("/api/v1/activations", {"order_key": self._key,
                                                                                 "code": code})
            except (OSError, ValueError):
                return  # the desk is gone
            with self._lock:
                self.statuses.append(status)
                if status in (200, 201):
                    self.received[code] = answer["licence"]

    def count(self):
        with self._lock:
            return len(self.received)

    def stop(self):
        self._stopped.set()
        for thread in self._threads:
            thread.join(timeout=PATIENCE)
            assert not thread.is_alive(), "a client still waits on the desk"


def database_of(state):
    return json.loads((pathlib.Path(state) / "desk.conf").read_text())["database"]


def check_whole(url, received):
    """Every licence received is in the database, each machine has its licence and each licence its machine, and
    no code holds two seats."""
    engine = store.engine_for(url)
    with engine.connect() as connection:
        texts = set(connection.execute(sa.select(schema.licences.c.text)).scalars())
        machines = connection.execute(sa.select(schema.machines)).all()
        without = connection.execute(sa.select(sa.func.count()).select_from(schema.machines).where(
            ~sa.exists().where(schema.licences.c.machine_id == schema.machines.c.id))).scalar_one()
    engine.dispose()
    lost = [code for code, licence in received.items() if licence not in texts]
    assert not lost, f"{len(lost)} licences a client received are not in the database"
    assert without == 0, "a machine without its licence"
    active = [m.code for m in machines if m.retired_at is None]
    assert len(active) == len(set(active)), "a code holds two seats"
    return len(texts), len(machines)


@pytest.fixture
def order_of_many(tmp_path, database):
    state = tmp_path / "state"
    # A load from one address: the API's limit set past it.
    return state, make_desk(state, database=database, seats=1000, limits={"api": "100000 per hour"})


def test_every_worker_killed_mid_load_loses_no_licence_a_client_received(tmp_path, order_of_many):
    state, made = order_of_many
    served = Served(state, tmp_path / "serve.log", workers=2)
    load = Load(served, made["order_key"])
    wait_for(lambda: load.count() >= 30, "30 licences handed out")
    served.kill()
    load.stop()
    again = Served(state, tmp_path / "serve.log", workers=2)
    try:
        issued, machines = check_whole(database_of(state), load.received)
        status, answer = again.post_json("/api/v1/activations", {"order_key": made["order_key"],
                                                                  "code": next(iter(load.received))})
        assert (status, answer["outcome"]) == (200, "reissued"), "the restarted desk knows its machines"
    finally:
        again.stop()
    print(f"killed mid-load: {len(load.received)} licences received, {issued} in the database, "
          f"{machines} machines")


def test_a_backup_taken_during_a_load_restores_every_licence_confirmed_before_it(tmp_path, order_of_many, database,
                                                                                 request):
    state, made = order_of_many
    served = Served(state, tmp_path / "serve.log", workers=2)
    load = Load(served, made["order_key"])
    try:
        wait_for(lambda: load.count() >= 20, "20 licences handed out")
        with load._lock:
            confirmed = dict(load.received)
        backup = tmp_path / "desk.backup"
        run_desk("backup", str(backup), "--state", str(state))
        wait_for(lambda: load.count() >= len(confirmed) + 10, "more licences during and after the backup")
    finally:
        load.stop()
        served.stop()
    assert oct(backup.stat().st_mode & 0o777) == "0o600"
    restored_database = None
    if database.startswith("postgresql"):
        restored_database = request.getfixturevalue("another_postgresql_database")
    restored = tmp_path / "restored"
    run_desk("restore", str(backup), "--state", str(restored),
             *(["--database", restored_database] if restored_database else []))
    issued, _ = check_whole(database_of(restored), confirmed)
    print(f"backup under load: {len(confirmed)} licences confirmed before it, all of them among the {issued} "
          f"it holds; {len(load.received)} handed out in all")
    again = Served(restored, tmp_path / "restored.log")
    try:
        status, answer = again.post_json("/api/v1/activations", {"order_key": made["order_key"],
                                                                  "code": next(iter(confirmed))})
        assert (status, answer.get("outcome")) == (200, "reissued"), answer
        check = wren.check_licence(answer["licence"], made["public_key"], code=next(iter(confirmed)))
        assert check.holds, "the restored desk signs with the desk's own key"
    finally:
        again.stop()
    refused = run_desk("restore", str(backup), "--state", str(restored), check=False)
    assert refused.returncode == 2 and "not empty" in refused.stderr


class HeldRequest:
    """A POST over a socket of its own whose headers are sent and whose body is held back: a slow client."""

    def __init__(self, url, path, body):
        host, port = url.removeprefix("http://").split(":")
        self.body = json.dumps(body).encode()
        self.socket = socket.create_connection((host, int(port)), timeout=PATIENCE)
        self.socket.sendall(f"POST {path} HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
                            f"Content-Length: {len(self.body)}\r\nConnection: close\r\n\r\n".encode())

    def unanswered(self):
        """Whether the desk still waits for the body: neither an answer nor the connection's end has come."""
        self.socket.setblocking(False)
        try:
            self.socket.recv(1, socket.MSG_PEEK)  # a byte of an answer, or b"" for the connection's end
            return False
        except BlockingIOError:
            return True
        finally:
            self.socket.settimeout(PATIENCE)

    def answer(self):
        """The status and the body of the answer, read to the connection's end (None for an end without one)."""
        received = b""
        while chunk := self.socket.recv(65536):
            received += chunk
        self.socket.close()
        if not received:
            return None, None
        head, _, body = received.partition(b"\r\n\r\n")
        return int(head.split()[1]), json.loads(body)

    def finish(self):
        self.socket.sendall(self.body)
        return self.answer()


@pytest.fixture(scope="module")
def slowly_served(tmp_path_factory):
    """A desk for the slow clients, whose settings hold them for as long as a test may need (the read timeout has
    a test of its own)."""
    state = tmp_path_factory.mktemp("slow") / "state"
    made = make_desk(state, seats=9)
    conf = state / "desk.conf"
    conf.write_text(json.dumps({**json.loads(conf.read_text()), "read_timeout": PATIENCE}))
    return state, made


def test_slow_clients_hold_a_thread_each_and_the_desk_answers_everyone_else(tmp_path, slowly_served):
    state, made = slowly_served
    served = Served(state, tmp_path / "serve.log")
    machines = codes(9)
    try:
        held = [HeldRequest(served.url, "/api/v1/activations", {"order_key": made["order_key"], "code": code})
                for code in machines[:8]]
        # Each answered within a second while the eight are held (the timeout a bound for a hung desk).
        for _ in range(3):
            with urllib.request.urlopen(served.url + "/healthz", timeout=1) as answer:
                assert answer.status == 200
        status, activated = served.post_json("/api/v1/activations", {"order_key": made["order_key"],
                                                                      "code": machines[8]}, timeout=1)
        assert status == 201 and activated["licence"]
        assert all(request.unanswered() for request in held), "the slow clients were held all along"
        assert [request.finish()[0] for request in held] == [201] * 8, "and are answered when their bodies come"
    finally:
        served.stop()


def test_a_client_gets_the_read_timeout_to_send_its_whole_request(tmp_path, slowly_served):
    state, made = slowly_served
    served = Served(state, tmp_path / "serve.log", options=["--read-timeout", "1", "--threads", "2"])
    try:
        silent = HeldRequest(served.url, "/api/v1/activations", {"order_key": made["order_key"], "code": TYPICAL})
        # A client that trickles its body a byte at a time (the next byte as soon as a tenth of a second passed
        # without an answer) never sends it whole: the timeout is the request's, not a byte's.
        trickling = HeldRequest(served.url, "/api/v1/activations", {"order_key": made["order_key"],
                                                                     "code": TYPICAL, "padding": "x" * 2000})
        for sent in range(len(trickling.body)):
            if select.select([trickling.socket], [], [], 0.1)[0]:
                break
            trickling.socket.sendall(trickling.body[sent:sent + 1])
        assert sent < len(trickling.body) - 1, "the desk ended the request before its body came whole"
        for request in (silent, trickling):
            status, answer = request.answer()
            assert (status, answer) == (408, {"error": "the request did not come whole within the read timeout (1 s)"})
        with urllib.request.urlopen(served.url + "/healthz", timeout=PATIENCE) as answer:
            assert answer.status == 200
    finally:
        served.stop()


@pytest.fixture
def another_postgresql_database(postgresql):
    with local_postgresql.new_database(postgresql, "restored") as url:
        yield url


def test_a_backup_holds_no_passphrase_and_restores_only_where_it_belongs(tmp_path):
    state = tmp_path / "state"
    (tmp_path / "pass.txt").write_text("the desk's own passphrase\n")
    run_desk("init", "--state", str(state), "--passphrase-file", str(tmp_path / "pass.txt"))
    backup = tmp_path / "desk.backup"
    run_desk("backup", str(backup), "--state", str(state))
    listed = subprocess.run(["tar", "-tzf", str(backup)], capture_output=True, text=True, check=True).stdout.split()
    assert sorted(listed) == ["data.sqlite3", "desk.key", "manifest.json"]
    raw = subprocess.run(["tar", "-xzOf", str(backup)], capture_output=True, check=True).stdout
    assert b"the desk's own passphrase" not in raw and b"wren-ed25519-secret:encrypted:" in raw
    assert (state / "session.key").read_bytes().strip() not in raw, "no session key in a backup"
    cases = [(["--database", "postgresql://wren@127.0.0.1:1/x"], "a backup of a sqlite desk"),
             ([], None)]
    for extra, refusal in cases:
        target = tmp_path / f"restored-{len(extra)}"
        done = run_desk("restore", str(backup), "--state", str(target), "--passphrase-file",
                        str(tmp_path / "pass.txt"), *extra, check=False)
        if refusal:
            assert done.returncode == 2 and refusal in done.stderr, done.stderr
        else:
            assert done.returncode == 0, done.stderr
            checked = run_desk("check", "--state", str(target), check=False)
            assert checked.returncode == 0 and "the desk's key opens" in checked.stdout, checked.stdout
    (tmp_path / "not-a-backup").write_text("hello")
    done = run_desk("restore", str(tmp_path / "not-a-backup"), "--state", str(tmp_path / "x"), check=False)
    assert done.returncode == 2 and "wren-desk:" in done.stderr and "Traceback" not in done.stderr


def test_check_names_each_step_that_fails(tmp_path):
    state = tmp_path / "state"
    (tmp_path / "pass.txt").write_text("passphrase one\n")
    made = run_desk("init", "--state", str(state), "--passphrase-file", str(tmp_path / "pass.txt"))
    assert "passphrase one" not in made.stdout + made.stderr
    good = run_desk("check", "--state", str(state), check=False)
    assert good.returncode == 0 and good.stdout.count("ok  :") == 4, good.stdout
    (tmp_path / "pass.txt").write_text("another passphrase\n")
    (tmp_path / "elsewhere.conf").write_text(json.dumps({"database": "postgresql://wren:hunter2@127.0.0.1:1/x"}))
    bad = run_desk("check", "--state", str(state), "--settings", str(tmp_path / "elsewhere.conf"), check=False)
    assert bad.returncode == 1 and bad.stdout.count("FAIL:") == 2, bad.stdout
    assert "hunter2" not in bad.stdout + bad.stderr and "another passphrase" not in bad.stdout + bad.stderr
    (tmp_path / "typo.conf").write_text(json.dumps({"databse": "x"}))
    typo = run_desk("check", "--state", str(state), "--settings", str(tmp_path / "typo.conf"), check=False)
    assert typo.returncode == 1 and "no such setting: databse" in typo.stdout


def test_export_gives_every_record_but_the_secrets(desk, tmp_path):
    number, key = desk.add_order("Acme Editor", seats=2, customer="Bo <bo@example.com>", email="bo@example.com")
    desk.activate(key, TYPICAL)
    from wren_desk import backups
    backups.export(desk, "json", str(tmp_path / "all.json"))
    exported = json.loads((tmp_path / "all.json").read_text())
    assert [len(exported[name]) for name in ("customers", "orders", "machines", "licences")] == [1, 1, 1, 1]
    assert exported["orders"][0]["number"] == number and "key_hash" not in exported["orders"][0]
    assert exported["customers"][0]["name"] == "Bo <bo@example.com>" and exported["audit"]
    backups.export(desk, "csv", str(tmp_path / "csv"))
    with open(tmp_path / "csv" / "licences.csv", newline="") as file:
        rows = list(csv.DictReader(file))
    # A licence's lines survive CSV, behind the quote that keeps a spreadsheet from reading "-----" as a formula.
    assert rows[0]["text"] == "'" + exported["licences"][0]["text"]
    assert key not in (tmp_path / "all.json").read_text()


@pytest.mark.parametrize("name", ['=HYPERLINK("http://example.com","Bo")', "+1+2", "-2+3", "@SUM(A1)", "\tTab",
                                  "\rReturn"])
def test_a_csv_export_never_writes_a_cell_a_spreadsheet_would_run(desk, tmp_path, name):
    desk.add_order("Acme Editor", seats=1, customer=name, email="=1+1@example.com")
    from wren_desk import backups
    backups.export(desk, "csv", str(tmp_path / "csv"))
    with open(tmp_path / "csv" / "customers.csv", newline="") as file:
        row = next(csv.DictReader(file))
    assert (row["name"], row["email"]) == ("'" + name, "'=1+1@example.com")
    backups.export(desk, "json", str(tmp_path / "all.json"))
    assert json.loads((tmp_path / "all.json").read_text())["customers"][0]["name"] == name, "JSON keeps the text"


def test_a_full_disk_answers_503_and_loses_nothing_confirmed(tmp_path, keys):
    if os.geteuid() != 0:
        pytest.skip("a small file system of its own needs root (mount)")
    disk_folder = tmp_path / "small"
    disk_folder.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", str(disk_folder)], check=True)
    try:
        engine = store.engine_for(store.sqlite_url(disk_folder))
        store.migrate(engine)
        desk = Desk(engine, keys.secret_key, keys.public_key)
        desk.add_product("Acme Editor")
        _, key = desk.add_order("Acme Editor", seats=1000)
        client = create_app(desk).test_client()
        many = codes(200)
        confirmed = {}
        for code in many[:20]:
            answer = client.post("/api/v1/activations", json={"order_key": key, "code": code})
            assert answer.status_code == 201
            confirmed[code] = answer.get_json()["licence"]
        filler = disk_folder / "filler"
        # Unbuffered, so that nothing the disk refused waits in a buffer to fail again when the file closes.
        with open(filler, "wb", buffering=0) as file:
            try:
                while True:
                    file.write(b"\0" * 65536)
            except OSError:
                pass
        statuses = []
        for code in many[20:]:
            answer = client.post("/api/v1/activations", json={"order_key": key, "code": code})
            statuses.append(answer.status_code)
            if answer.status_code == 503:
                assert answer.is_json and "nothing was changed" in answer.get_json()["error"]
                break
            assert answer.status_code == 201, answer.get_json()
        assert statuses[-1] == 503, "the disk filled before the codes ran out"
        assert client.get("/healthz").status_code == 200
        filler.unlink()
        after = client.post("/api/v1/activations", json={"order_key": key, "code": many[-1]})
        assert after.status_code == 201, "with room again the desk serves"
        engine.dispose()
        check_whole(store.sqlite_url(disk_folder), confirmed)
    finally:
        subprocess.run(["umount", "-l", str(disk_folder)], check=True)


def test_two_desks_on_one_postgresql_share_the_seats_the_limits_and_the_lock_out(tmp_path, postgresql):
    with local_postgresql.new_database(postgresql, "two_desks") as url:
        two_desks_on(url, tmp_path)


def two_desks_on(url, tmp_path):
    """Two desks of one state (settings and key) on the database `url`, each served on its own."""
    first, second = tmp_path / "first", tmp_path / "second"
    made = make_desk(first, database=url, seats=1, transfers=0, limits={"login": "8 per hour"})
    shutil.copytree(first, second)  # the same settings and key: a second machine of one desk
    desks = [Served(first, tmp_path / "first.log"), Served(second, tmp_path / "second.log")]
    try:
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            answers = list(pool.map(lambda i: desks[i % 2].post_json(
                "/api/v1/activations", {"order_key": made["order_key"], "code": codes(8)[i]}), range(8)))
        statuses = sorted(status for status, _ in answers)
        assert statuses == [201] + [409] * 7, "one seat, eight claims through two desks: one licence"

        def log_in(served, password):
            opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
            with opener.open(served.url + "/staff/login", timeout=PATIENCE) as page:
                token = re.search(r'name="csrf_token" value="([^"]+)"', page.read().decode()).group(1)
            form = urllib.parse.urlencode({"csrf_token": token, "name": "admin", "password": password})
            try:
                opener.open(served.url + "/staff/login", data=form.encode(), timeout=PATIENCE)
                return 200
            except urllib.error.HTTPError as error:
                return error.code

        seen = [log_in(desks[attempt % 2], made["admin_password"] if attempt == 5 else "wrong")
                for attempt in range(9)]
        # Five failures through either desk lock this client out of the name on both (the right password then
        # too); the address's eighth login an hour, through either, is its last.
        assert seen == [401] * 5 + [429] * 4, seen
    finally:
        for served in desks:
            served.stop()


def test_the_postgresql_tools_get_the_password_in_their_environment_never_on_the_command_line(monkeypatch):
    from wren_desk import backups
    seen = {}
    monkeypatch.setattr(backups.subprocess, "run", lambda command, **options: seen.update(
        command=command, password=options["env"].get("PGPASSWORD")))
    backups._pg_tool(["pg_dump", "--file", "out"], "postgresql+psycopg2://wren:s3cret-word@127.0.0.1:5432/desk")
    assert seen["password"] == "s3cret-word"
    assert not any("s3cret-word" in argument for argument in seen["command"])
    assert "--dbname=postgresql://wren@127.0.0.1:5432/desk" in seen["command"]
