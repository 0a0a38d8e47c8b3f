'use strict'
// What the addon gives back, as JavaScript objects: a licence check with its verdict's name, and a key pair that
// keeps its secret key out of logs.
const util = require('util')
const { pieces } = require('./options')

// The verdicts of a licence check, in libwren's order (wren_verdict).
const VERDICTS = Object.freeze(['holds', 'other_machine', 'expired', 'other_product', 'not_signed_by_key',
  'not_a_licence'])

function licenceCheck (raw, names) {
  const licence = raw.licence && Object.freeze({
    product: raw.licence.product,
    licensee: raw.licence.licensee,
    issued: raw.licence.issued,
    expires: raw.licence.expires,
    code: raw.licence.code,
    keyId: raw.licence.keyId,
    tolerated: pieces(raw.licence.tolerated, names),
    fields: Object.freeze(raw.licence.fields)
  })
  const verdict = VERDICTS[raw.verdict]
  return Object.freeze({
    verdict,
    holds: verdict === 'holds',
    reason: raw.reason,
    licence,
    differing: pieces(raw.differing, names)
  })
}

// An Ed25519 key pair: the text of a secret key file (keep it offline) and the public key. The secret key is
// not enumerable, so that neither JSON.stringify nor console.log writes it.
class KeyPair {
  constructor (secretKey, publicKey) {
    Object.defineProperty(this, 'secretKey', { value: secretKey, enumerable: false })
    this.publicKey = publicKey
    Object.freeze(this)
  }

  [util.inspect.custom] () {
    return `KeyPair { secretKey: <hidden>, publicKey: ${JSON.stringify(this.publicKey)} }`
  }
}

module.exports = { VERDICTS, licenceCheck, KeyPair }
