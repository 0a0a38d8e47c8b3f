"""wren-desk serve: the desk under gunicorn. The master migrates the database and opens the key once, so that a
fault in either stops the service before it takes a request and two workers never migrate at once; each worker
then opens its own database connections. Each worker answers with threads (gunicorn's gthread), and a client has
the read timeout to send its whole request, so that slow clients hold a thread each, for a bounded time, and
never the desk. Logs are JSON lines, one a request and one an event, and never hold a request's body, where
passwords and order keys travel."""

import datetime
import json
import logging
import os
import select
import socket
import subprocess
import sys
import time

import gunicorn.app.base
from gunicorn import glogging
from gunicorn.workers.gthread import ThreadWorker
from werkzeug.exceptions import RequestTimeout

from . import state
from .app import create_app

DEFAULT_BIND = "127.0.0.1:8080"
DEFAULT_WORKERS = 2
DEFAULT_THREADS = 16  # a worker's requests at once; a slow client holds one of them
DEFAULT_READ_TIMEOUT = 10  # seconds a client has to send its request, headers and body
LINGER_SECONDS = 1  # how long a connection ended for a late body still reads, so that its 408 arrives


class JsonLines(logging.Formatter):
    def format(self, record):
        line = {"time": datetime.datetime.fromtimestamp(record.created, datetime.timezone.utc).isoformat(),
                "level": record.levelname.lower(), "logger": record.name, "message": record.getMessage()}
        if record.exc_info:
            line["trace"] = self.formatException(record.exc_info)
        return json.dumps(line)


class JsonLogger(glogging.Logger):
    """gunicorn's logger, writing JSON lines: the access log's fields by name, the path without its query (which
    may hold a pasted code or a search), never a body or a cookie, and the client's address (personal data) only
    where the vendor's settings say so (log_client_addresses)."""

    client_addresses = False

    def setup(self, cfg):
        super().setup(cfg)
        for handler in self.error_log.handlers:
            handler.setFormatter(JsonLines())
        for handler in self.access_log.handlers:
            handler.setFormatter(logging.Formatter("%(message)s"))  # access() writes the whole line

    def access(self, resp, req, environ, request_time):
        if not (self.cfg.accesslog or self.cfg.logconfig or self.cfg.logconfig_dict or self.cfg.syslog):
            return
        self.access_log.info(json.dumps({
            "time": datetime.datetime.now(datetime.timezone.utc).isoformat(),
            **({"client": environ.get("REMOTE_ADDR")} if self.client_addresses else {}),
            "method": environ.get("REQUEST_METHOD"), "path": environ.get("PATH_INFO"),
            "status": int(str(resp.status).split()[0]), "bytes": getattr(resp, "sent", None),
            "seconds": round(request_time.total_seconds(), 6)}))


class _ReadsUntil:
    """A connection's socket as gunicorn's request parser reads it, until the request's time is up: then a request
    whose headers did not come whole ends quietly (as if the client had gone), and one whose body did not is
    answered 408 and its connection closed."""

    def __init__(self, sock):
        self._sock = sock
        self.seconds = self.deadline = 0.0
        self.in_body = self.expired = False

    def start(self, seconds: float) -> None:
        self.seconds, self.deadline = seconds, time.monotonic() + seconds
        self.in_body = self.expired = False

    def recv(self, size):
        remaining = self.deadline - time.monotonic()
        ready = remaining > 0 and ((getattr(self._sock, "pending", None) and self._sock.pending())  # TLS's bytes
                                   or self._poll(remaining))
        if not ready:
            self.expired = True
            if self.in_body:
                raise RequestTimeout(f"the request did not come whole within the read timeout ({self.seconds:g} s)")
            return b""
        return self._sock.recv(size)

    def _poll(self, seconds: float) -> bool:
        poller = select.poll()
        poller.register(self._sock, select.POLLIN)
        return bool(poller.poll(max(0.0, seconds) * 1000))  # never a negative time, which would wait forever

    def linger(self) -> None:
        """Ends the connection after its answer, reading what the client still sends for a moment: a socket
        closed with bytes unread resets the connection, and with it the answer on its way."""
        try:
            self._sock.shutdown(socket.SHUT_WR)
            until = time.monotonic() + LINGER_SECONDS
            while time.monotonic() < until and self._poll(until - time.monotonic()) and self._sock.recv(65536):
                pass
        except OSError:
            pass  # the client has gone


class ReadTimeoutWorker(ThreadWorker):
    """gunicorn's gthread worker, where a request's headers and body come within the application's `read_timeout`
    seconds from when a thread takes the request up, or the request ends."""

    def handle(self, conn):
        reads = conn.parser.unreader.sock
        if not isinstance(reads, _ReadsUntil):
            reads = conn.parser.unreader.sock = _ReadsUntil(conn.sock)
        reads.start(self.app.read_timeout)
        return super().handle(conn)

    def handle_request(self, req, conn):
        reads = conn.parser.unreader.sock
        reads.in_body = True  # the headers came; the application reads the body
        keep_alive = super().handle_request(req, conn)
        if reads.expired:  # what is left of a late body is no next request
            reads.linger()
            return False
        return keep_alive


class _Server(gunicorn.app.base.BaseApplication):
    def __init__(self, folder, settings_file, options, read_timeout):
        self._folder = folder
        self._settings_file = settings_file
        self._options = options
        self.read_timeout = read_timeout
        super().__init__()

    def load_config(self):
        for name, value in self._options.items():
            self.cfg.set(name, value)

    def load(self):
        conf = state.settings(self._folder, self._settings_file)
        app = create_app(state.open_desk(self._folder, self._settings_file, migrate_first=False),
                         secret_key=state.session_key(self._folder), limits=conf.get("limits"),
                         proxies=int(conf.get("proxies", 0)),
                         proxy_addresses=conf.get("proxy_addresses", ["127.0.0.1", "::1"]), prune_daily=True)
        app.logger.handlers = logging.getLogger("gunicorn.error").handlers
        app.logger.propagate = False
        return app


def run(folder, settings_file=None, bind=None, workers=None, threads=None, read_timeout=None):
    conf = state.settings(folder, settings_file)
    threads = threads or int(conf.get("threads", DEFAULT_THREADS))
    read_timeout = read_timeout or float(conf.get("read_timeout", DEFAULT_READ_TIMEOUT))
    if threads < 1 or read_timeout <= 0:
        raise ValueError("threads: 1 or more; read_timeout: more than 0 seconds")
    JsonLogger.client_addresses = conf.get("log_client_addresses") is True  # the workers are forked with it
    state.migrate(folder, settings_file)
    state.open_desk(folder, settings_file, migrate_first=False).engine.dispose()  # the key opens, or nothing serves
    options = {"bind": bind or conf.get("bind", DEFAULT_BIND), "workers": workers or int(conf.get("workers",
                                                                                                  DEFAULT_WORKERS)),
               "worker_class": f"{__name__}.{ReadTimeoutWorker.__name__}", "threads": threads,
               "accesslog": "-", "errorlog": "-", "logger_class": JsonLogger, "graceful_timeout": 10}
    deliverer = None if conf.get("deliverer") is False else _start_deliverer(folder, settings_file)
    try:
        _Server(folder, settings_file, options, read_timeout).run()
    finally:
        if deliverer is not None:
            deliverer.terminate()
            deliverer.wait(timeout=30)
    return 0


def _start_deliverer(folder, settings_file):
    """`wren-desk deliver` beside the web workers, as a process of its own: a slow endpoint or mail server holds
    up no request. It stops with serve, and of itself when serve is gone (killed)."""
    return subprocess.Popen([sys.executable, "-m", "wren_desk", "deliver", "--state", str(folder),
                             *(["--settings", settings_file] if settings_file else []), "--parent", str(os.getpid())],
                            stdin=subprocess.DEVNULL)
