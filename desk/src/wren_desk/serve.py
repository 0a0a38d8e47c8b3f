"""wren-desk serve: the desk under gunicorn, each worker with its own database connections and the key opened once."""

import gunicorn.app.base

from . import state
from .app import create_app


class _Server(gunicorn.app.base.BaseApplication):
    def __init__(self, folder, options):
        self._folder = folder
        self._options = options
        super().__init__()

    def load_config(self):
        for name, value in self._options.items():
            self.cfg.set(name, value)

    def load(self):
        return create_app(state.open_desk(self._folder), secret_key=state.session_key(self._folder),
                          limits=state.settings(self._folder).get("limits"),
                          proxies=int(state.settings(self._folder).get("proxies", 0)))


def run(folder, bind, workers):
    _Server(folder, {"bind": bind, "workers": workers, "accesslog": "-"}).run()
    return 0
