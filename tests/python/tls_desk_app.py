"""The desk's app for gunicorn over HTTPS in the tests (tls_desk.py): the state folder WREN_TLS_DESK_STATE names."""

import os

from wren_desk import state
from wren_desk.app import create_app

_FOLDER = os.environ["WREN_TLS_DESK_STATE"]
app = create_app(state.open_desk(_FOLDER, None, migrate_first=False), secret_key=state.session_key(_FOLDER))
