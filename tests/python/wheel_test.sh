#!/usr/bin/env bash
# The wheel as a pip user meets it: installed into a fresh virtual environment (no registry: the wheel alone,
# which needs nothing at run time), imported outside the source tree, and used over the built libwren.
# Usage: wheel_test.sh DIST_DIR BUILD_DIR
set -euo pipefail
dist=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 -m venv "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-index --no-deps "$dist"/wren-*-py3-none-any.whl
cd "$scratch"
WREN_LIBRARY=$build/libwren/libwren.so.1 "$scratch/venv/bin/python" - <<'PYTHON'
import wren
code = wren.machine_code()
assert wren.decode(code).code == code, code
pair = wren.key_pair()
licence = wren.issue_licence(pair.secret_key, code, product="Acme")
assert wren.check_licence(licence, pair.public_key, product="Acme").holds
assert wren.__file__.startswith(__import__("sys").prefix), wren.__file__  # the venv's copy, not the tree's
print(f"ok  : the wheel in a fresh virtual environment decodes this machine's code ({code}) and checks a licence")
PYTHON
