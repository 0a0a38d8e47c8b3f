#!/usr/bin/env python3
"""Writes the last two columns of pieces.tsv: what wren-code 1.2.0.0 answers in each case. Run as root (a mount
namespace per case) with the wren-code of release 1.2.0.0, built from its commit:

    mkdir /tmp/wren-1.2 && git archive 98f0da3 | tar -x -C /tmp/wren-1.2 &&
        (cd /tmp/wren-1.2 && cmake --preset programs && cmake --build --preset programs --target wren-code)
    tests/data/legacy-1.2/make_pieces.py /tmp/wren-1.2/build/programs/app/cli/wren-code
"""

import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "python"))
from etc_namespace import EtcCopy, System, namespaces_allowed  # noqa: E402

TABLE = pathlib.Path(__file__).with_name("pieces.tsv")


def system_of(column):
    """The System a `system` column names."""
    settings = {}
    for setting in ([] if column == "-" else column.split(";")):
        name, value = setting.split("=", 1)
        settings[name] = value if name == "localtime" else value + "\n"
    return System(**settings)


def session_of(column):
    return {} if column == "-" else dict(variable.split("=", 1) for variable in column.split(" "))


def main(wren_code_1_2):
    if not namespaces_allowed():
        sys.exit("a mount namespace cannot be made here: run as root")
    lines = []
    for line in TABLE.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            lines.append(line)
            continue
        case, system, session = line.split("\t")[:3]
        with EtcCopy(system_of(system)) as etc:
            answer = etc.run([wren_code_1_2, "--json"], session_of(session), keep=())
        pieces = json.loads(answer.stdout)
        lines.append("\t".join([case, system, session, pieces["time_zone"], pieces["language"]]))
    TABLE.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1])
