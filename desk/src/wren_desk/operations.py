"""wren-desk check: whether a desk can serve, step by step, each step named as it passes or fails; status 0 when
every step passes, 1 otherwise. Nothing it prints holds a secret: the database's address is shown without its
password."""

import sys

import sqlalchemy as sa

import wren

from . import state, store

# Any well-formed code: the check signs a licence for it and checks that.
SAMPLE_CODE = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU"


def _shown(url: str) -> str:
    return sa.engine.make_url(url).render_as_string(hide_password=True)


def check(folder: str, settings_file=None) -> int:
    failures = 0

    def step(ok: bool, words: str) -> bool:
        nonlocal failures
        print(f"{'ok  ' if ok else 'FAIL'}: {words}")
        failures += 0 if ok else 1
        return ok

    try:
        conf = state.settings(folder, settings_file)
    except (OSError, ValueError) as error:
        step(False, f"the settings: {error}")
        return 1
    step(True, "the settings read" + (f" (the state folder's, under {settings_file})" if settings_file else ""))
    engine = store.engine_for(conf["database"])
    try:
        current = store.current_revision(engine)
        step(True, f"the database answers: {_shown(conf['database'])}")
        head = store.head_revision()
        step(current == head, f"the database's tables are this release's ({current or 'none'}; this release: "
                              f"{head})" + ("" if current == head else ": run wren-desk migrate"))
    except sa.exc.SQLAlchemyError as error:
        step(False, f"the database answers: {_shown(conf['database'])}: {type(error.orig or error).__name__}")
    finally:
        engine.dispose()
    try:
        passphrase = state.read_passphrase(conf["passphrase_file"]) if conf.get("passphrase_file") else None
        secret = wren.open_secret_key(wren.read_secret_key(f"{folder}/{state.KEY}"), passphrase)
        signed = wren.issue_licence(secret, SAMPLE_CODE, product="wren-desk check")
        holds = wren.check_licence(signed, conf["public_key"], product="wren-desk check",
                                   code=SAMPLE_CODE).holds
        step(holds, "the desk's key opens and signs what its public key checks" if holds else
             "the desk's key does not match the public key in its settings")
    except (OSError, ValueError, wren.Error) as error:
        step(False, f"the desk's key: {getattr(error, 'message', error)}")
    print("wren-desk: the desk can serve" if failures == 0 else f"wren-desk: {failures} step(s) failed",
          file=sys.stderr)
    return 0 if failures == 0 else 1
