#!/usr/bin/env bash
# The package as an npm user meets it: packed with npm pack, installed into an empty project offline with an empty
# cache (its one dependency travels inside the tarball), required by name outside the tree, and used.
# Usage: installed_package_test.sh PACKAGE_DIR|TARBALL
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export npm_config_cache=$scratch/cache npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false
if [[ -d $1 ]]; then
  tarball=$scratch/$(cd "$1" && npm pack --ignore-scripts --silent --pack-destination "$scratch")
else
  tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fi
mkdir "$scratch/project"
cd "$scratch/project"
echo '{"name": "a-vendors-server", "version": "1.0.0", "private": true}' >package.json
npm install --offline --ignore-scripts --no-save --silent "$tarball"
node - <<'NODE'
const assert = require('node:assert/strict')
const wren = require('wren-licensing')
assert.ok(require.resolve('wren-licensing').startsWith(process.cwd()), require.resolve('wren-licensing'))
const code = wren.machineCode()
assert.equal(wren.decode(code).machine_code, code)
const pair = wren.keyPair()
const licence = wren.issueLicence(pair.secretKey, { code, product: 'Acme' })
assert.equal(wren.checkLicence(licence, { keyring: pair.publicKey, product: 'Acme' }).verdict, 'holds')
assert.throws(() => wren.decode('nonsense'), wren.NotACode)
console.log(`ok  : the packed package installed offline into an empty project decodes this machine's code (${code}) and checks a licence`)
NODE
