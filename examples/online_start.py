"""A product's start-up, in Python, over wren.online: one call activates, keeps and renews the licence, and its
state decides whether the product runs.

Usage: python3 online_start.py DESK_URL LICENCE_FILE KEYRING [ORDER_KEY] (a product has its keyring built in, and
takes the order key once, from the customer, in its own dialog)."""

import sys

import wren.online


def main(arguments):
    if not 3 <= len(arguments) <= 4:
        print("usage: online_start.py DESK_URL LICENCE_FILE KEYRING [ORDER_KEY]", file=sys.stderr)
        return 2
    desk_url, licence_file, keyring = arguments[:3]
    order_key = arguments[3] if len(arguments) > 3 else None
    # Renews within 7 days, with a 5-second timeout; never waits on the network while the licence holds.
    start = wren.online.ensure(desk_url, licence_file, keyring, "Acme Editor", order_key=order_key)
    print(start.message)
    if not start.may_run:
        return 1  # the product shows the sentence and the way to a licence (start.page_url, start.code)
    return 0  # ... and here it starts


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
