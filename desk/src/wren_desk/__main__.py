"""wren-desk: the licence desk's commands. Usage: wren-desk COMMAND --state DIR ... (wren-desk --help)."""

import argparse
import datetime
import sys

import wren

from . import state as desk_state
from .desk import DeskError


def _date(text):
    try:
        return datetime.date.fromisoformat(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a date (YYYY-MM-DD)") from None


def _pieces(text):
    try:
        return [wren.Piece(piece.strip()) for piece in text.split(",") if piece.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"{text!r} names something that is not a piece; the pieces are "
            + ", ".join(piece.value for piece in wren.Piece)) from None


def parser():
    top = argparse.ArgumentParser(prog="wren-desk", description="The licence desk: orders, machines and licences.")
    commands = top.add_subparsers(dest="command", required=True)

    init = commands.add_parser("init", help="make a desk: its database and its signing key")
    init.add_argument("--state", required=True)
    init.add_argument("--database", help="postgresql://... (default: SQLite in the state folder)")
    keys = init.add_mutually_exclusive_group(required=True)
    keys.add_argument("--passphrase-file", help="the file whose first line encrypts the desk's key")
    keys.add_argument("--no-passphrase", action="store_true", help="keep the desk's key unencrypted")

    serve = commands.add_parser("serve", help="serve the desk (gunicorn)")
    serve.add_argument("--state", required=True)
    serve.add_argument("--bind", default="127.0.0.1:8080")
    serve.add_argument("--workers", type=int, default=2)

    product = commands.add_parser("product", help="products").add_subparsers(dest="action", required=True)
    product_add = product.add_parser("add")
    product_add.add_argument("name")
    product_add.add_argument("--state", required=True)
    product_add.add_argument("--tolerate", type=_pieces, default=[])
    product_add.add_argument("--lifetime", type=int, help="days a licence lasts")

    order = commands.add_parser("order", help="orders").add_subparsers(dest="action", required=True)
    order_add = order.add_parser("add")
    order_add.add_argument("--state", required=True)
    order_add.add_argument("--product", required=True)
    order_add.add_argument("--seats", type=int, required=True)
    order_add.add_argument("--customer")
    order_add.add_argument("--email", default="")
    order_add.add_argument("--expires", type=_date)
    order_add.add_argument("--transfers", type=int, default=1)
    token = commands.add_parser("token", help="API tokens").add_subparsers(dest="action", required=True)
    token_add = token.add_parser("add")
    token_add.add_argument("--state", required=True)
    token_add.add_argument("--scope", choices=["shop", "staff"], required=True)
    staff = commands.add_parser("staff", help="staff accounts").add_subparsers(dest="action", required=True)
    staff_add = staff.add_parser("add")
    staff_add.add_argument("name")
    staff_add.add_argument("--state", required=True)
    staff_add.add_argument("--role", choices=["admin", "support"], required=True)
    staff_password = staff.add_parser("password", help="give a staff member a new password (shown once)")
    staff_password.add_argument("name")
    staff_password.add_argument("--state", required=True)
    return top


def main(argv=None):
    arguments = parser().parse_args(argv)
    try:
        if arguments.command == "init":
            public_key, password = desk_state.init(arguments.state, arguments.database, arguments.passphrase_file)
            print(f"public key {public_key}\n{desk_state.FIRST_ADMIN} password {password}")
            print("wren-desk: add the desk's public key to the product's keyring, beside the offline key; the staff "
                  f"pages' first admin is {desk_state.FIRST_ADMIN!r}, and the password is shown this once.",
                  file=sys.stderr)
            return 0
        if arguments.command == "serve":
            from . import serve
            return serve.run(arguments.state, arguments.bind, arguments.workers)
        desk = desk_state.open_desk(arguments.state)
        if arguments.command == "product":
            desk.add_product(arguments.name, arguments.tolerate, arguments.lifetime, who="command")
            return 0
        if arguments.command == "staff":
            if arguments.action == "add":
                print(desk.add_staff(arguments.name, arguments.role, who="command"))
            else:
                print(desk.reset_password(arguments.name, who="command"))
            print(f"wren-desk: {arguments.name}'s password; it is shown this once.", file=sys.stderr)
            return 0
        if arguments.command == "token":
            print(desk.add_token(arguments.scope, who="command"))
            print("wren-desk: the token is shown this once.", file=sys.stderr)
            return 0
        number, key = desk.add_order(arguments.product, arguments.seats, arguments.customer, arguments.email,
                                     arguments.expires, arguments.transfers, who="command")
        print(f"order {number}\norder key {key}")
        print("wren-desk: give the customer the order key; it is shown this once.", file=sys.stderr)
        return 0
    except (DeskError, OSError, ValueError, wren.Error) as error:
        print(f"wren-desk: {getattr(error, 'message', error)}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
