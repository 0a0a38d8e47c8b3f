"""wren-desk: the licence desk's commands. Usage: wren-desk COMMAND --state DIR ... (wren-desk --help).

Every command takes the state folder (--state DIR) and, where a system's settings live apart from it, a settings
file (--settings FILE, e.g. /etc/wren-desk/desk.conf) whose values win over the state folder's own. A refusal is
one line on standard error and exit status 2."""

import argparse
import subprocess
import sys
import tarfile

import sqlalchemy as sa

import wren

from . import state as desk_state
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

    product = commands.add_parser("product", help="products").add_subparsers(dest="action", required=True)
    product_add = command(product, "add")
    product_add.add_argument("name")
    product_add.add_argument("--tolerate", type=_pieces, default=[])
    product_add.add_argument("--lifetime", type=int, help="days a licence lasts")

    order = commands.add_parser("order", help="orders").add_subparsers(dest="action", required=True)
    order_add = command(order, "add")
    order_add.add_argument("--product", required=True)
    order_add.add_argument("--seats", type=int, required=True)
    order_add.add_argument("--customer")
    order_add.add_argument("--email", default="")
    order_add.add_argument("--expires", type=_date)
    order_add.add_argument("--transfers", type=int, default=1)

    token = commands.add_parser("token", help="API tokens").add_subparsers(dest="action", required=True)
    command(token, "add").add_argument("--scope", choices=["shop", "staff"], required=True)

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
    staff_add.add_argument("--role", choices=["admin", "support"], required=True)
    command(staff, "password", help="give a staff member a new password (shown once)").add_argument("name")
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


def main(argv=None):
    arguments = parser().parse_args(argv)
    try:
        if arguments.command == "init":
            return _init(arguments)
        if arguments.command == "serve":
            from . import serve
            return serve.run(arguments.state, arguments.settings, arguments.bind, arguments.workers)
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
            backups.export(desk, arguments.format, arguments.output)
            return 0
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
