'use strict'
// Every call of the addon, its refusals among them, round after round, for scripts/memcheck: under Valgrind no
// byte the addon or libwren takes may be lost, nor any read or write go astray.
// Usage: node memcheck_rounds.js PACKAGE_DIR
const wren = require(require('node:path').resolve(process.argv[2]))

const CODE = 'FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU'
const pair = wren.keyPair()
const licence = wren.issueLicence(pair.secretKey, { code: CODE, fields: { order: 'A-1001' } })
const refusals = [
  () => wren.decode('x\0'),
  () => wren.decode('\ud800'),
  () => wren.issueLicence(pair.secretKey, { code: CODE, fields: { order: 'A', Bad: 'b' } }),
  () => wren.issueLicence(pair.secretKey, { code: CODE.slice(0, 28) + '\n' + CODE.slice(28) }),
  () => wren.checkLicence(licence, { keyring: 'nonsense' }),
  () => wren.match(CODE, 'nonsense')
]
for (let round = 0; round < 200; round++) {
  wren.decode(CODE)
  wren.compare(CODE, CODE)
  wren.match(CODE, CODE, { tolerate: ['ip_address'] })
  wren.checkLicence(licence, { keyring: Buffer.from(pair.publicKey), code: CODE })
  wren.checkLicence('Dear customer', { keyring: pair.publicKey, code: CODE })
  wren.issueLicence(pair.secretKey, { code: CODE, fields: { order: 'A-1001' } })
  wren.clearName('language', '804')
  for (const refusal of refusals) {
    try {
      refusal()
      throw new Error('not refused: ' + refusal)
    } catch (error) {
      if (!(error instanceof wren.WrenError)) throw error
    }
  }
}
wren.report()
Promise.all(Array.from({ length: 8 }, () => wren.machineCodeAsync())).then((codes) => {
  if (new Set(codes).size !== 1 || codes[0] !== wren.machineCode()) throw new Error('async codes differ')
})
