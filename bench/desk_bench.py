#!/usr/bin/python3
"""What the licence desk carries: activations and re-issues a second, with their p50 and p99 latency, at 16
concurrent clients against `wren-desk serve` on loopback (a worker a core), on SQLite and on a PostgreSQL of its
own; and how long finding a pasted code takes among 1,000,000 machines. Prints a Markdown table.

Usage: bench/desk_bench.py [--requests N] [--machines N] [--clients N]   (scripts/bench-desk runs it)
Needs WREN_LIBRARY (libwren.so). Every server listens on loopback and stops when the run ends."""

import argparse
import datetime
import http.client
import json
import multiprocessing
import os
import pathlib
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "desk" / "tests"), str(ROOT / "desk" / "src"), str(ROOT / "python" / "src")]

import sqlalchemy as sa  # noqa: E402

import local_postgresql  # noqa: E402
from serving import Served, make_desk, run_desk  # noqa: E402
from wren_desk import schema, state  # noqa: E402

DIGITS = "012456789"  # a code's hardware part never holds a 3 (nor B, D, E)
ENVIRONMENT_PART = "-QKWUKQUHKGSRKGMQKGKRU"


def digits(n, width):
    return "".join(DIGITS[n // 9 ** i % 9] for i in reversed(range(width)))


def machine_code(n):
    """The code of the n-th of many machines: its own drive 0 and one of 6561 processors."""
    return f"FFKF{digits(n % 9 ** 4, 4)}000706C7417WAWCC4N{digits(n, 7)}{ENVIRONMENT_PART}"


def client(url, order_keys, first, count, results):
    host, port = url.removeprefix("http://").split(":")
    latencies = []
    for n in range(first, first + count):
        body = json.dumps({"order_key": order_keys[n % len(order_keys)], "code": machine_code(n)})
        started = time.perf_counter()
        connection = http.client.HTTPConnection(host, int(port), timeout=120)
        connection.request("POST", "/api/v1/activations", body, {"Content-Type": "application/json"})
        answer = connection.getresponse()
        answer.read()
        connection.close()
        latencies.append(time.perf_counter() - started)
        if answer.status not in (200, 201):
            raise SystemExit(f"an activation answered {answer.status}")
    results.put(latencies)


def load(served, order_keys, requests, clients):
    """Requests a second, p50 and p99 in milliseconds, for `requests` activations of distinct machines from
    `clients` processes at once, spread over the orders of `order_keys`."""
    results = multiprocessing.Queue()
    share = requests // clients
    workers = [multiprocessing.Process(target=client, args=(served.url, order_keys, i * share, share, results))
               for i in range(clients)]
    started = time.perf_counter()
    for worker in workers:
        worker.start()
    latencies = sorted(latency for _ in workers for latency in results.get(timeout=600))
    elapsed = time.perf_counter() - started
    for worker in workers:
        worker.join()
        if worker.exitcode != 0:
            raise SystemExit("a client failed")
    return (len(latencies) / elapsed, 1000 * latencies[len(latencies) // 2],
            1000 * latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))])


def lookups(folder, machines):
    """p50 and p99 in milliseconds of a staff search by a pasted code among `machines` machines."""
    desk = state.open_desk(folder)
    now = datetime.datetime(2026, 12, 1)
    with desk.engine.begin() as connection:
        order_id = connection.execute(sa.select(schema.orders.c.id)).scalars().first()
        existing = connection.execute(sa.select(sa.func.count()).select_from(schema.machines)).scalar_one()
        rows = []
        for n in range(existing, machines):
            code = machine_code(n)
            rows.append({"order_id": order_id, "code": code, "first_seen": now, "last_seen": now,
                         "disk_serial": code[19:33], "processor": code[:16], "address": "192.168.1.20"})
            if len(rows) == 20000:
                connection.execute(schema.machines.insert(), rows)
                rows = []
        if rows:
            connection.execute(schema.machines.insert(), rows)
    if desk.engine.dialect.name == "postgresql":
        with desk.engine.connect() as connection:
            connection.exec_driver_sql("ANALYZE machines")
    else:
        with desk.engine.connect() as connection:
            connection.exec_driver_sql("ANALYZE")
    assert schema.pieces_columns(machine_code(12345))["disk_serial"] == machine_code(12345)[19:33]
    times = []
    for n in range(0, machines, max(1, machines // 300)):
        pasted = machine_code(n)[:25] + "\u200b" + machine_code(n)[25:]  # as a chat program passes it on
        started = time.perf_counter()
        found = desk.search(pasted)
        times.append(time.perf_counter() - started)
        assert found["machines"] and found["machines"][0]["machine"].code == machine_code(n)
    desk.engine.dispose()
    times.sort()
    return 1000 * times[len(times) // 2], 1000 * times[int(len(times) * 0.99)]


def run(kind, url, arguments, rows, workers, orders=1):
    with tempfile.TemporaryDirectory(prefix="wren-desk-bench-") as scratch:
        folder = pathlib.Path(scratch) / "state"
        made = make_desk(folder, database=url, seats=arguments.requests + 10,
                         limits={"api": "100000000 per minute"})
        keys = [made["order_key"]]
        for _ in range(orders - 1):
            added = run_desk("order", "add", "--state", str(folder), "--product", "Acme Editor", "--seats",
                             str(arguments.requests + 10))
            keys.append(added.stdout.splitlines()[1].split(" ", 2)[-1])
        served = Served(folder, pathlib.Path(scratch) / "serve.log", workers=workers)
        try:
            activated = load(served, keys, arguments.requests, arguments.clients)
            reissued = load(served, keys, arguments.requests, arguments.clients)
        finally:
            served.stop()
        found = lookups(str(folder), arguments.machines) if orders == 1 else ("", "")
    rows.append(f"| {kind}, {workers} workers, {orders} order{'s' if orders > 1 else ''} | "
                f"{activated[0]:.0f}/s | {activated[1]:.1f} ms | {activated[2]:.1f} ms | "
                f"{reissued[0]:.0f}/s | {reissued[1]:.1f} ms | {reissued[2]:.1f} ms | " +
                (f"{found[0]:.2f} ms | {found[1]:.2f} ms |" if found[0] != "" else "| |"))


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--requests", type=int, default=4000)
    options.add_argument("--machines", type=int, default=1_000_000)
    options.add_argument("--clients", type=int, default=16)
    arguments = options.parse_args()
    rows = []
    for workers in sorted({4, os.cpu_count()}):
        run("SQLite", None, arguments, rows, workers)
    with local_postgresql.local_postgresql(["max_connections=200"]) as server:
        with local_postgresql.new_database(server, "bench") as url:
            run("PostgreSQL 15", url, arguments, rows, os.cpu_count())
        with local_postgresql.new_database(server, "bench") as url:
            run("PostgreSQL 15", url, arguments, rows, os.cpu_count(), orders=arguments.clients)
    print(f"{arguments.requests} activations of distinct machines, then the same {arguments.requests} again "
          f"(re-issues), from {arguments.clients} clients at once; a search by a pasted "
          f"code among {arguments.machines:,} machines:\n")
    print("| database | activations | p50 | p99 | re-issues | p50 | p99 | search p50 | search p99 |")
    print("|---|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
