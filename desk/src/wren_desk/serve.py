"""wren-desk serve: the desk under gunicorn. The master migrates the database and opens the key once, so that a
fault in either stops the service before it takes a request and two workers never migrate at once; each worker
then opens its own database connections. Logs are JSON lines, one a request and one an event, and never hold a
request's body, where passwords and order keys travel."""

import datetime
import json
import logging
import os
import subprocess
import sys

import gunicorn.app.base
from gunicorn import glogging

from . import state
from .app import create_app

DEFAULT_BIND = "127.0.0.1:8080"
DEFAULT_WORKERS = 2


class JsonLines(logging.Formatter):
    def format(self, record):
        line = {"time": datetime.datetime.fromtimestamp(record.created, datetime.timezone.utc).isoformat(),
                "level": record.levelname.lower(), "logger": record.name, "message": record.getMessage()}
        if record.exc_info:
            line["trace"] = self.formatException(record.exc_info)
        return json.dumps(line)


class JsonLogger(glogging.Logger):
    """gunicorn's logger, writing JSON lines: the access log's fields by name, the path without its query (which
    may hold a pasted code or a search), never a body or a cookie."""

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
            "time": datetime.datetime.now(datetime.timezone.utc).isoformat(), "client": environ.get("REMOTE_ADDR"),
            "method": environ.get("REQUEST_METHOD"), "path": environ.get("PATH_INFO"),
            "status": int(str(resp.status).split()[0]), "bytes": getattr(resp, "sent", None),
            "seconds": round(request_time.total_seconds(), 6)}))


class _Server(gunicorn.app.base.BaseApplication):
    def __init__(self, folder, settings_file, options):
        self._folder = folder
        self._settings_file = settings_file
        self._options = options
        super().__init__()

    def load_config(self):
        for name, value in self._options.items():
            self.cfg.set(name, value)

    def load(self):
        conf = state.settings(self._folder, self._settings_file)
        app = create_app(state.open_desk(self._folder, self._settings_file, migrate_first=False),
                         secret_key=state.session_key(self._folder), limits=conf.get("limits"),
                         proxies=int(conf.get("proxies", 0)),
                         proxy_addresses=conf.get("proxy_addresses", ["127.0.0.1", "::1"]))
        app.logger.handlers = logging.getLogger("gunicorn.error").handlers
        app.logger.propagate = False
        return app


def run(folder, settings_file=None, bind=None, workers=None):
    conf = state.settings(folder, settings_file)
    state.migrate(folder, settings_file)
    state.open_desk(folder, settings_file, migrate_first=False).engine.dispose()  # the key opens, or nothing serves
    options = {"bind": bind or conf.get("bind", DEFAULT_BIND), "workers": workers or int(conf.get("workers",
                                                                                                  DEFAULT_WORKERS)),
               "accesslog": "-", "errorlog": "-", "logger_class": JsonLogger, "graceful_timeout": 10}
    deliverer = None if conf.get("deliverer") is False else _start_deliverer(folder, settings_file)
    try:
        _Server(folder, settings_file, options).run()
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
