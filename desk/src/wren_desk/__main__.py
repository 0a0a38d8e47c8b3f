"""wren-desk: the licence desk's commands. Usage: wren-desk COMMAND --state DIR ... (wren-desk --help).

Every command takes the state folder (--state DIR) and, where a system's settings live apart from it, a settings
file (--settings FILE, e.g. /etc/wren-desk/desk.conf) whose values win over the state folder's own. A refusal is
one line on standard error and exit status 2."""

import argparse
import json
import subprocess
import sys
import tarfile

import sqlalchemy as sa

import wren

from . import state as desk_state
from .accounts import ROLES
from .desk import DeskError, parse_date, parse_pieces
from .outbox import EVENT_TYPES


def _argument(parse):
    """An argparse type from one of the desk's parsers, with its words."""
    def parsed(text):
        try:
            return parse(text)
        except DeskError as error:
            raise argparse.ArgumentTypeError(error.message) from None
    return parsed


_date, _pieces = _argument(parse_date), _argument(parse_pieces)


def parser():
    top = argparse.ArgumentParser(prog="wren-desk", description="The licence desk: orders, machines and licences.")
    commands = top.add_subparsers(dest="command", required=True)

    def command(parent, name, **options):
        made = parent.add_parser(name, **options)
        made.add_argument("--state", required=True, help="the desk's state folder")
        made.add_argument("--settings", help="a settings file whose values win over the state folder's")
        return made

    init = command(commands, "init", help="make a desk: its database, its signing key and its first admin")
    init.add_argument("--database", help="postgresql://... (default: SQLite in the state folder)")
    keys = init.add_mutually_exclusive_group()
    keys.add_argument("--passphrase-file", help="the file whose first line encrypts the desk's key")
    keys.add_argument("--no-passphrase", action="store_true", help="keep the desk's key unencrypted")

    serve = command(commands, "serve", help="serve the desk (gunicorn)")
    serve.add_argument("--bind", help="HOST:PORT (default: the settings' bind, else 127.0.0.1:8080)")
    serve.add_argument("--workers", type=int, help="worker processes (default: the settings', else 2)")
    serve.add_argument("--threads", type=int, help="threads a worker (default: the settings', else 16)")
    serve.add_argument("--read-timeout", type=float, help="seconds a client has to send its request "
                                                            "(default: the settings', else 10)")

    command(commands, "check", help="say whether the settings, the database, its migrations and the key are sound")
    command(commands, "migrate", help="bring the database to this release's tables")
    command(commands, "public-key", help="print the desk's public key, for the products' keyrings")

    backup = command(commands, "backup", help="write a backup of the data and the key, as it rests, while serving")
    backup.add_argument("file")
    restore = command(commands, "restore", help="make a desk in an empty state folder from a backup")
    restore.add_argument("file")
    restore.add_argument("--database", help="postgresql://... of an empty database (default: SQLite)")
    restore.add_argument("--passphrase-file", help="the file that holds the passphrase of the key in the backup")
    export = command(commands, "export", help="customers, orders, machines, licences and the audit log")
    export.add_argument("--format", choices=["json", "csv"], default="json")
    export.add_argument("--output", help="a file (json) or a folder (csv); default: standard output (json)")
    export.add_argument("--customer", type=int, metavar="ID",
                        help="everything kept of one customer, for a subject access request (JSON)")
    command(commands, "prune", help="remove what is older than retention_days (serve does it once a day)")
    customer = commands.add_parser("customer", help="customers").add_subparsers(dest="action", required=True)
    command(customer, "erase", help="erase a customer's personal data (by number, or all of an e-mail address)"
            ).add_argument("customer", metavar="ID|EMAIL")

    product = commands.add_parser("product", help="products").add_subparsers(dest="action", required=True)
    product_add = command(product, "add")
    product_add.add_argument("name")
    product_add.add_argument("--tolerate", type=_pieces, default=[])
    product_add.add_argument("--lifetime", type=int, help="days a licence lasts")
    product_add.add_argument("--feature", action="append", dest="features", default=[],
                             help="a feature the product sells (again for each)")

    command(product, "list")
    command(product, "show").add_argument("name")

    order = commands.add_parser("order", help="orders").add_subparsers(dest="action", required=True)
    order_add = command(order, "add")
    order_add.add_argument("--product", required=True)
    order_add.add_argument("--seats", type=int, required=True)
    order_add.add_argument("--customer")
    order_add.add_argument("--email", default="")
    order_add.add_argument("--expires", type=_date)
    order_add.add_argument("--transfers", type=int, default=1)
    order_add.add_argument("--feature", action="append", dest="features",
                           help="a feature of the product the order holds (again for each; default: all of them)")

    order_list = command(order, "list", help="orders, newest first")
    order_list.add_argument("--product", default="")
    order_list.add_argument("--customer", default="", help="a part of the customer's name or e-mail")
    command(order, "show", help="an order as the shop's API gives it (JSON)").add_argument("number")
    order_change = command(order, "change", help="more seats, a later day, transfers, features")
    order_change.add_argument("number")
    order_change.add_argument("--seats", type=int)
    order_change.add_argument("--expires", type=_date)
    order_change.add_argument("--transfers", type=int)
    order_change.add_argument("--feature", action="append", dest="features",
                              help="the order's features from now on (again for each)")
    order_end = command(order, "end", help="end an order (a refund, a charge-back): its machines are retired")
    order_end.add_argument("number")
    order_end.add_argument("--reason", required=True, help="why, for staff and the audit (never the customer)")

    token = commands.add_parser("token", help="API tokens").add_subparsers(dest="action", required=True)
    command(token, "add", help="a new token (shown once); either scope makes orders").add_argument(
        "--scope", choices=["shop", "staff"], required=True)
    command(token, "list", help="every token: its id, scope, when it was made and whether it was revoked")
    command(token, "revoke", help="refuse a token from now on").add_argument("id", type=int)

    webhook = commands.add_parser("webhook", help="the vendor's webhook endpoints").add_subparsers(
        dest="action", required=True)
    webhook_add = command(webhook, "add", help="a new endpoint; its signing secret is shown once")
    webhook_add.add_argument("url")
    webhook_add.add_argument("--event", action="append", default=[], choices=EVENT_TYPES,
                             help="an event type it takes (again for more; default: every type)")
    command(webhook, "list", help="each endpoint: its id, URL and events")
    command(webhook, "remove").add_argument("id", type=int)
    command(webhook, "test", help="a ping event to the endpoint, now: status 0 when delivered").add_argument(
        "id", type=int)
    deliver = command(commands, "deliver", help="deliver the webhooks and mails (serve starts this beside the "
                                                "web workers)")
    deliver.add_argument("--once", action="store_true", help="deliver what is due now, then stop")
    deliver.add_argument("--parent", type=int, help=argparse.SUPPRESS)  # serve's: stop once it is gone

    staff = commands.add_parser("staff", help="staff accounts").add_subparsers(dest="action", required=True)
    staff_add = command(staff, "add")
    staff_add.add_argument("name")
    staff_add.add_argument("--role", choices=ROLES, required=True)
    command(staff, "password", help="give a staff member a new password (shown once); their sessions end"
            ).add_argument("name")
    command(staff, "disable", help="a staff member who may no longer log in; their sessions end").add_argument("name")
    command(staff, "enable", help="let a disabled staff member log in again").add_argument("name")
    staff_role = command(staff, "role", help="another role for a staff member; their sessions end")
    staff_role.add_argument("name")
    staff_role.add_argument("role", choices=ROLES)
    return top


def _init(arguments):
    conf = desk_state.read_settings_file(arguments.settings) if arguments.settings else {}
    passphrase_file = arguments.passphrase_file or (None if arguments.no_passphrase else conf.get("passphrase_file"))
    if passphrase_file is None and not arguments.no_passphrase:
        raise ValueError("the desk's key needs --passphrase-file FILE, or --no-passphrase said outright")
    public_key, password = desk_state.init(arguments.state, arguments.database or conf.get("database"),
                                           passphrase_file)
    print(f"public key {public_key}\n{desk_state.FIRST_ADMIN} password {password}")
    print("wren-desk: add the desk's public key to the product's keyring, beside the offline key; the staff "
          f"pages' first admin is {desk_state.FIRST_ADMIN!r}, and the password is shown this once.", file=sys.stderr)
    return 0


def _staff(desk, arguments):
    if arguments.action in ("add", "password"):
        print(desk.add_staff(arguments.name, arguments.role, who="command") if arguments.action == "add" else
              desk.reset_password(arguments.name, who="command"))
        print(f"wren-desk: {arguments.name}'s password; it is shown this once.", file=sys.stderr)
    elif arguments.action == "role":
        desk.set_role(arguments.name, arguments.role, who="command")
    elif arguments.action == "disable":
        desk.disable_staff(arguments.name, who="command")
    else:
        desk.enable_staff(arguments.name, who="command")
    return 0


def _token(desk, arguments):
    if arguments.action == "add":
        print(desk.add_token(arguments.scope, who="command"))
        print("wren-desk: the token is shown this once.", file=sys.stderr)
    elif arguments.action == "revoke":
        desk.revoke_token(arguments.id, who="command")
    else:
        for token in desk.token_list():
            state = f"revoked {token.revoked_at:%Y-%m-%d %H:%M}" if token.revoked_at else "live"
            print(f"{token.id} {token.scope} made {token.created:%Y-%m-%d %H:%M} {state}")
    return 0


def _product(desk, arguments) -> int:
    if arguments.action == "add":
        desk.add_product(arguments.name, arguments.tolerate, arguments.lifetime, who="command",
                         features=arguments.features)
        print(json.dumps(desk.product_record(arguments.name), indent=2))
        print(f"wren-desk: product {arguments.name!r} added", file=sys.stderr)
    elif arguments.action == "show":
        print(json.dumps(desk.product_record(arguments.name), indent=2))
    else:
        for product in desk.product_list():
            print(f"{product['name']}\ttolerates {','.join(product['tolerated']) or 'nothing'}\tlifetime "
                  f"{product['lifetime_days'] or 'the order'}\tfeatures {','.join(product['features']) or 'none'}")
    return 0


def _order(desk, arguments) -> int:
    if arguments.action == "list":
        for order in desk.order_list(arguments.product, arguments.customer):
            state = f"ended {order.ended_at:%Y-%m-%d}" if order.ended_at else "active"
            print(f"{order.number}\t{order.reference or '-'}\t{order.product}\t{order.customer or '-'}\t"
                  f"{order.seats} seats\t{order.expires or 'no last day'}\t{state}")
        return 0
    if arguments.action == "change":
        desk.change_order(arguments.number, "command", seats=arguments.seats, expires=arguments.expires,
                          transfers=arguments.transfers, features=arguments.features)
    elif arguments.action == "end":
        retired = desk.end_order(arguments.number, arguments.reason, "command")
        print(f"wren-desk: order {arguments.number} ended; {retired} machine(s) retired. Licences handed out run "
              "to their own last day.", file=sys.stderr)
    print(json.dumps(desk.order_record(arguments.number), indent=2))
    return 0


def main(argv=None):
    arguments = parser().parse_args(argv)
    try:
        if arguments.command == "init":
            return _init(arguments)
        if arguments.command == "serve":
            from . import serve
            return serve.run(arguments.state, arguments.settings, arguments.bind, arguments.workers,
                             arguments.threads, arguments.read_timeout)
        if arguments.command == "check":
            from . import operations
            return operations.check(arguments.state, arguments.settings)
        if arguments.command == "restore":
            from . import backups
            backups.restore(arguments.file, arguments.state, arguments.database, arguments.passphrase_file)
            print(f"wren-desk: restored into {arguments.state}", file=sys.stderr)
            return 0
        if arguments.command == "public-key":
            print(desk_state.settings(arguments.state, arguments.settings)["public_key"])
            return 0
        if arguments.command == "migrate":
            desk_state.migrate(arguments.state, arguments.settings)
            return 0
        if arguments.command == "backup":
            from . import backups
            backups.backup(arguments.state, arguments.settings, arguments.file)
            return 0
        if arguments.command == "deliver":
            from . import delivering
            return delivering.run_alone(arguments.state, arguments.settings, arguments.once, arguments.parent)
        desk = desk_state.open_desk(arguments.state, arguments.settings)
        if arguments.command == "webhook":
            from . import delivering
            return delivering.webhook_command(desk, desk_state.settings(arguments.state, arguments.settings),
                                              arguments)
        if arguments.command == "export":
            from . import backups
            if arguments.customer is not None:
                backups.export_customer(desk, arguments.customer, arguments.output)
            else:
                backups.export(desk, arguments.format, arguments.output)
            return 0
        if arguments.command == "prune":
            pruned = desk.prune(who="command")
            print(f"wren-desk: removed what was older than {desk.retention_days} days: "
                  + ", ".join(f"{count} {what}" for what, count in pruned.items()), file=sys.stderr)
            return 0
        if arguments.command == "customer":
            for found in desk.customers_named(arguments.customer):
                erased = desk.erase_customer(found.id, who="command")
                print(f"wren-desk: customer {found.id} erased: " + ", ".join(
                    f"{count} {what}" for what, count in erased.items()), file=sys.stderr)
            return 0
        if arguments.command == "product":
            return _product(desk, arguments)
        if arguments.command == "order" and arguments.action != "add":
            return _order(desk, arguments)
        if arguments.command == "staff":
            return _staff(desk, arguments)
        if arguments.command == "token":
            return _token(desk, arguments)
        number, key = desk.add_order(arguments.product, arguments.seats, arguments.customer, arguments.email,
                                     arguments.expires, arguments.transfers, who="command",
                                     features=arguments.features)
        print(f"order {number}\norder key {key}")
        print("wren-desk: give the customer the order key; it is shown this once.", file=sys.stderr)
        return 0
    except (DeskError, OSError, ValueError, wren.Error, tarfile.TarError) as error:
        print(f"wren-desk: {getattr(error, 'message', error)}", file=sys.stderr)
        return 2
    except subprocess.CalledProcessError as error:
        print(f"wren-desk: {error.cmd[0]} failed: {error.stderr.decode(errors='replace').strip()}", file=sys.stderr)
        return 2
    except sa.exc.SQLAlchemyError as error:
        print(f"wren-desk: the database: {type(getattr(error, 'orig', None) or error).__name__}: "
              f"{str(getattr(error, 'orig', None) or error).strip().splitlines()[0]}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
