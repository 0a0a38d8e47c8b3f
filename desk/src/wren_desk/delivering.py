"""The commands of what the desk tells: `wren-desk webhook add|list|remove|test` and `wren-desk deliver`, the
deliverer as a process of its own (which `wren-desk serve` starts beside its web workers)."""

import logging
import signal
import sys
import threading

from . import state
from .deliverer import Deliverer


def webhook_command(desk, conf: dict, arguments) -> int:
    if arguments.action == "add":
        webhook_id, secret = desk.add_webhook(arguments.url, arguments.event, who="command")
        print(f"webhook {webhook_id}\nsecret {secret}")
        print("wren-desk: the endpoint's signing secret is shown this once.", file=sys.stderr)
    elif arguments.action == "list":
        for endpoint in desk.webhook_list():
            print(endpoint.id, endpoint.url, endpoint.events or "every event")
    elif arguments.action == "remove":
        desk.remove_webhook(arguments.id, who="command")
    else:
        delivery_id = desk.ping_webhook(arguments.id)
        if Deliverer(desk, smtp=conf.get("smtp")).deliver(delivery_id, retry=False) != "delivered":
            print(f"wren-desk: the ping was not delivered: {desk.delivery(delivery_id).last_error}",
                  file=sys.stderr)
            return 1
        print(f"wren-desk: webhook {arguments.id} took the ping", file=sys.stderr)
    return 0


def run_alone(folder: str, settings_file, once: bool, parent=None) -> int:
    from .serve import JsonLines
    handler = logging.StreamHandler()
    handler.setFormatter(JsonLines())  # as serve's own lines, in one journal
    logging.getLogger("wren_desk").addHandler(handler)
    deliverer = state.open_deliverer(folder, settings_file)
    if once:
        deliverer.deliver_due()
        return 0
    stop = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signal_number, lambda *_: stop.set())
    deliverer.run(stop, parent=parent)
    return 0
