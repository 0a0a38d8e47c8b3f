'use strict'
// The Node addon over libwren: the golden table, comparisons and matches, every licence verdict, the async call
// from several Promises at once and from a worker, and refusals of bad input as WrenErrors. Run by node:test on
// Linux and, with Windows' node.exe, under Wine. WREN_NODE_PACKAGE names the staged package (build/<preset>/node/
// wren-licensing); WREN_CODE the wren-code of the same build, the reference for decoded codes.
const { test } = require('node:test')
const assert = require('node:assert/strict')
const { spawnSync } = require('node:child_process')
const fs = require('node:fs')
const path = require('node:path')
const { Worker } = require('node:worker_threads')

const wren = require(process.env.WREN_NODE_PACKAGE)

const ROOT = path.resolve(__dirname, '..', '..')
const TYPICAL = 'FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU'
const OTHER_ADDRESS = 'FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG'
const OTHER_DISK = 'FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRU'
const ISSUED = new Date(Date.UTC(2026, 11, 15))
const DAY = 86400 * 1000

function goldenCodes () {
  return fs.readFileSync(path.join(ROOT, 'tests', 'data', 'golden_codes.tsv'), 'utf8').split('\n')
    .filter((row) => row && !row.startsWith('#')).map((row) => row.split('\t')[7])
}

// What wren-code --json says (its exit status tells a comparison's or a match's answer, not a failure).
function wrenCode (...words) {
  const run = spawnSync(process.env.WREN_CODE, ['--json', ...words], { encoding: 'utf8' })
  assert.equal(run.error, undefined)
  return JSON.parse(run.stdout)
}

test('the golden codes decode to what wren-code says of them', () => {
  for (const code of goldenCodes()) {
    assert.deepEqual(wren.decode(code), wrenCode('--decode', code), code)
  }
})

test('this machine: its code, its report, and the same code from eight Promises at once and a worker', async () => {
  const code = wren.machineCode()
  const report = wren.report()
  assert.deepEqual(report, wrenCode())
  assert.equal(report.machine_code, code)
  assert.deepEqual(Object.keys(report.reasons), wren.PIECES)
  assert.ok(Array.isArray(report.warnings) && 'hypervisor' in report.virtualization)
  assert.deepEqual(await Promise.all(Array.from({ length: 8 }, () => wren.machineCodeAsync())), Array(8).fill(code))

  // A worker is a Node environment of its own: the addon and its errors work there as in the main thread.
  const worker = new Worker(`
    const { parentPort } = require('node:worker_threads')
    const wren = require(${JSON.stringify(process.env.WREN_NODE_PACKAGE)})
    let refusal
    try { wren.decode('nonsense') } catch (error) { refusal = error instanceof wren.NotACode && error.code }
    wren.machineCodeAsync().then((code) => parentPort.postMessage({ code, refusal }))`, { eval: true })
  const [answer] = await Promise.all([new Promise((resolve, reject) => {
    worker.once('message', resolve)
    worker.once('error', reject)
  })])
  assert.deepEqual(answer, { code, refusal: 'WREN_NOT_A_CODE' })
  await worker.terminate()
})

test('compare and match', () => {
  const cases = [
    [TYPICAL, TYPICAL, []],
    [TYPICAL, OTHER_ADDRESS, ['ip_address']],
    [TYPICAL, OTHER_DISK, ['disk_serial']]
  ]
  for (const [old, current, differing] of cases) {
    const comparison = wren.compare(old, current)
    assert.equal(comparison.equal, differing.length === 0)
    assert.deepEqual(comparison.pieces.filter((row) => !row.same).map((row) => row.piece), differing)
    assert.equal(wren.match(old, current).matches, differing.length === 0)
    assert.deepEqual(comparison, wrenCode('--compare', old, current))
    const tolerated = wren.match(old, current, { tolerate: differing })
    const tolerate = differing.length ? ['--tolerate', differing.join(',')] : []
    assert.deepEqual(tolerated, wrenCode('--match', old, current, ...tolerate))
    assert.equal(tolerated.matches, true)
    assert.deepEqual(tolerated.differing.map((row) => row.piece), differing)
  }
  assert.equal(wren.decode('\u00a0' + TYPICAL + '\r\n').machine_code, TYPICAL)
})

test('a code damaged by mail is named, and repaired only when asked', () => {
  const wrapped = TYPICAL.slice(0, 28) + '=\r\n' + TYPICAL.slice(28)
  const asPasted = wren.decode(wrapped)
  assert.equal(asPasted.damage.repaired_code, TYPICAL)
  assert.equal(asPasted.damage.repaired, false)
  assert.notEqual(asPasted.machine_code, TYPICAL)
  assert.equal(wren.decode(wrapped, { repair: true }).machine_code, TYPICAL)
  // "=" may be the drive serial's own: the match holds only if the repair is right.
  const matched = wren.match(TYPICAL, wrapped, { repair: true })
  assert.deepEqual(matched, wrenCode('--repair', '--match', TYPICAL, wrapped))
  assert.deepEqual([matched.matches, matched.holds_if_repair_right], [false, true])
  assert.equal(wren.match(TYPICAL, TYPICAL.slice(0, 28) + '\n' + TYPICAL.slice(28), { repair: true }).matches, true)
})

test('not a code says why and where', () => {
  assert.throws(() => wren.decode(TYPICAL.slice(0, -1) + '1'),
    (error) => error instanceof wren.NotACode && error.position === TYPICAL.length && /digit/.test(error.reason))
  assert.throws(() => wren.compare('nonsense', TYPICAL), (error) => error.reason.startsWith('old code'))
  assert.throws(() => wren.match(TYPICAL, 'nonsense'), (error) => error.reason.startsWith('current code'))
})

test('clear names and hints', () => {
  assert.equal(wren.clearName('language', '804'), 'zh_CN')
  assert.equal(wren.clearName('time_zone', '-5'), 'UTC-5')
  assert.match(wren.changeHint('disk_serial', 'WAWCC4N7127456', 'WAWCC4N71\n27456'), /in transit/)
})

test('every licence verdict', () => {
  const pair = wren.keyPair()
  assert.equal(JSON.stringify(pair).includes('secret'), false)
  assert.equal(require('node:util').inspect(pair).includes(pair.secretKey), false)
  const licence = wren.issueLicence(pair.secretKey, {
    code: TYPICAL, product: 'Acme', licensee: 'Example 有限公司 \u{1F600}', expires: '2027-01-31', tolerate: ['ip_address'],
    issuedAt: ISSUED, fields: { order: 'A-1001' }
  })
  const forged = wren.issueLicence(wren.keyPair().secretKey, { code: TYPICAL, product: 'Acme', issuedAt: ISSUED })
  const rotated = '# the old key, then the new one\n' + wren.keyPair().publicKey + '\n' + pair.publicKey + '\n'
  const cases = [
    [{}, 'holds'],
    [{ keyring: Buffer.from(pair.publicKey) }, 'holds'],
    [{ keyring: rotated }, 'holds'],
    [{ code: OTHER_ADDRESS }, 'holds'],
    [{ code: OTHER_DISK }, 'other_machine'],
    [{ at: new Date(Date.UTC(2027, 0, 31, 23, 59)) }, 'holds'],
    [{ at: new Date(Date.UTC(2027, 1, 1)) }, 'expired'],
    [{ product: 'Other' }, 'other_product'],
    [{ licence: licence.replace('Example', 'Exemple') }, 'not_signed_by_key'],
    [{ licence: licence.replace('A-1001', 'A-1002') }, 'not_signed_by_key'],
    [{ licence: forged }, 'not_signed_by_key'],
    [{ licence: 'Dear customer' }, 'not_a_licence']
  ]
  for (const [change, verdict] of cases) {
    const { licence: text = licence, ...settings } = change
    const check = wren.checkLicence(text, { keyring: pair.publicKey, product: 'Acme', code: TYPICAL, at: ISSUED, ...settings })
    assert.equal(check.verdict, verdict, JSON.stringify(change) + ': ' + check.reason)
    assert.equal(check.holds, verdict === 'holds')
    assert.equal(check.reason === '', verdict === 'holds')
    assert.deepEqual(check.differing, verdict === 'other_machine' ? ['disk_serial'] : [])
    assert.equal(check.licence === null, verdict === 'not_a_licence')
  }
  const held = wren.checkLicence(licence, { keyring: pair.publicKey, code: TYPICAL, at: ISSUED }).licence
  assert.deepEqual({ ...held }, {
    product: 'Acme', licensee: 'Example 有限公司 \u{1F600}', issued: '2026-12-15', expires: '2027-01-31', code: TYPICAL,
    keyId: held.keyId, tolerated: ['ip_address'], fields: { order: 'A-1001' }
  })
  assert.match(held.keyId, /^[0-9a-f]{16}$/)
})

test('a secret key under a passphrase signs with that passphrase alone', () => {
  const pair = wren.keyPair({ passphrase: 'correct horse' })
  assert.match(pair.secretKey, /^wren-ed25519-secret:encrypted:/)
  const licence = wren.issueLicence(Buffer.from(pair.secretKey), { code: TYPICAL, passphrase: 'correct horse', issuedAt: ISSUED })
  assert.equal(wren.checkLicence(licence, { keyring: pair.publicKey, code: TYPICAL, at: ISSUED }).verdict, 'holds')
  assert.throws(() => wren.issueLicence(pair.secretKey, { code: TYPICAL, passphrase: 'Correct horse' }),
    (error) => error instanceof wren.NotAKey && !error.message.includes('orrect horse'))
})

test('bad input is refused with a WrenError of its kind', () => {
  const pair = wren.keyPair()
  const licence = wren.issueLicence(pair.secretKey, { code: TYPICAL, issuedAt: ISSUED })
  const huge = 'F'.repeat(100 * 1024 * 1024)
  const cases = [
    ['a NUL in a code', () => wren.decode(TYPICAL + '\0' + TYPICAL), wren.NotACode],
    ['a NUL in a product', () => wren.checkLicence(licence, { keyring: pair.publicKey, product: 'A\0B' }), wren.InvalidArgument],
    ['a NUL in a field', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, fields: { order: 'A\0B' } }), wren.InvalidArgument],
    ['an unpaired surrogate in a code', () => wren.decode(TYPICAL.slice(0, 20) + '\ud800' + TYPICAL.slice(20)), wren.NotACode],
    ['an unpaired surrogate in a licensee', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, licensee: 'A\udc00' }), wren.InvalidArgument],
    ['a number for a code', () => wren.decode(42), wren.InvalidArgument],
    ['a number for a keyring', () => wren.checkLicence(licence, { keyring: 42 }), wren.InvalidArgument],
    ['an object for a licensee', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, licensee: {} }), wren.InvalidArgument],
    ['a 100 MB code', () => wren.decode(huge), wren.NotACode],
    ['a 100 MB licence', () => wren.checkLicence(huge, { keyring: pair.publicKey }), wren.InvalidArgument],
    ['no keyring', () => wren.checkLicence(licence, {}), wren.InvalidArgument],
    ['a keyring that is none', () => wren.checkLicence(licence, { keyring: 'wren-ed25519:nonsense' }), wren.NotAKey],
    ['a secret key that is none', () => wren.issueLicence('nonsense', { code: TYPICAL }), wren.NotAKey],
    ['a public key to sign with', () => wren.issueLicence(pair.publicKey, { code: TYPICAL }), wren.NotAKey],
    ['a time that is no Date', () => wren.checkLicence(licence, { keyring: pair.publicKey, at: 1767225600 }), wren.InvalidArgument],
    ['a time before 1970', () => wren.checkLicence(licence, { keyring: pair.publicKey, at: new Date(-DAY) }), wren.InvalidArgument],
    ['an expiry before the day of issue', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, issuedAt: ISSUED, expires: '2026-12-14' }), wren.InvalidArgument],
    ['an expiry that is no day', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, expires: 'soon' }), wren.InvalidArgument],
    ['a field name outside the rule', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, fields: { Order: '1' } }), wren.InvalidArgument],
    ['a field value that is no text', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, fields: { order: 5 } }), wren.InvalidArgument],
    ['both repair and codeAsIs', () => wren.issueLicence(pair.secretKey, { code: TYPICAL, repair: true, codeAsIs: true }), wren.InvalidArgument],
    ['a piece name for tolerate', () => wren.match(TYPICAL, TYPICAL, { tolerate: 'ip_address' }), wren.InvalidArgument],
    ['a piece that is none', () => wren.match(TYPICAL, TYPICAL, { tolerate: ['address'] }), wren.InvalidArgument],
    ['an option that is none', () => wren.match(TYPICAL, TYPICAL, { tolerance: [] }), wren.InvalidArgument],
    ['a repair that is no boolean', () => wren.decode(TYPICAL, { repair: 'yes' }), wren.InvalidArgument],
    ['an empty passphrase', () => wren.keyPair({ passphrase: '' }), wren.InvalidArgument],
    ['a clear name of no piece', () => wren.clearName('colour', '1'), wren.InvalidArgument]
  ]
  for (const [name, call, kind] of cases) {
    assert.throws(call, (error) => error instanceof kind && error instanceof wren.WrenError &&
      typeof error.code === 'string' && error.code.startsWith('WREN_'), name)
  }
})

test('a code damaged in transit is signed only when told how', () => {
  const pair = wren.keyPair()
  const wrapped = TYPICAL.slice(0, 28) + '\n' + TYPICAL.slice(28)
  assert.throws(() => wren.issueLicence(pair.secretKey, { code: wrapped }),
    (error) => error instanceof wren.NotACode && error.message.includes(TYPICAL) && /repair: true/.test(error.message))
  const repaired = wren.issueLicence(pair.secretKey, { code: wrapped, repair: true, issuedAt: ISSUED })
  assert.equal(wren.checkLicence(repaired, { keyring: pair.publicKey, code: TYPICAL, at: ISSUED }).verdict, 'holds')
})
