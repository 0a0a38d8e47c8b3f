'use strict'
/**
 * Wren for Node.js: machine codes and signed licences, over libwren (the C library) through Node-API.
 *
 * Every rule is libwren's: this package only hands texts across. Texts are UTF-8 both ways; errors are
 * WrenError subclasses with a `code`; the reports are the JSON libwren writes, the same that `wren-code --json`
 * prints. The functions may be called from the main thread and from workers at once.
 * @module wren-licensing
 */
const binding = require('node-gyp-build')(__dirname)
const errors = require('./lib/errors')
const options = require('./lib/options')
const { VERDICTS, licenceCheck, KeyPair } = require('./lib/results')

binding.setErrorFactory(errors.make)

/** The six pieces of a machine code, in the order they stand in it, by the names JSON uses. */
const PIECES = Object.freeze(binding.pieces())

/** @returns {string} this machine's code, exactly as the desktop program shows it. */
function machineCode () {
  return binding.machineCode()
}

/** @returns {Promise<string>} this machine's code, computed on a thread of libuv's pool. */
function machineCodeAsync () {
  return binding.machineCodeAsync()
}

/**
 * This machine's code with every piece, each probe's reason for a piece that fell back, the warnings, and the
 * hypervisor or container it runs in: the JSON of `wren-code --json`.
 * @returns {object}
 */
function report () {
  return JSON.parse(binding.machineReport())
}

/**
 * Takes a code apart (white space around it, Unicode's and a byte-order mark included, is ignored), as
 * `wren-code --json --decode` does. Damage from e-mail or chat is named under `damage`; with `repair` the report
 * is of the code without it. Throws NotACode with the reason and the position.
 * @param {string} code
 * @param {{repair?: boolean}} [settings]
 * @returns {object}
 */
function decode (code, settings) {
  const { repair } = options.read(settings, ['repair'], 'decode')
  return JSON.parse(binding.decode(code, options.flag(repair, 'repair')))
}

/**
 * Two codes piece by piece, as `wren-code --json --compare` shows them: `equal`, and for each piece its texts and,
 * when it differs, its likely cause and a hint.
 * @param {string} old
 * @param {string} current
 * @param {{repair?: boolean}} [settings]
 * @returns {object}
 */
function compare (old, current, settings) {
  const { repair } = options.read(settings, ['repair'], 'compare')
  return JSON.parse(binding.compare(old, current, options.flag(repair, 'repair')))
}

/**
 * Whether `current` still holds the licence bound to `licensed`, every piece that differs being one of
 * `tolerate` (piece names, such as "ip_address"), as `wren-code --json --match` says it: `matches`, the pieces
 * that differ with their causes and hints, and the next step.
 * @param {string} licensed
 * @param {string} current
 * @param {{tolerate?: string[], repair?: boolean}} [settings]
 * @returns {object}
 */
function match (licensed, current, settings) {
  const { tolerate, repair } = options.read(settings, ['tolerate', 'repair'], 'match')
  return JSON.parse(binding.match(licensed, current, options.mask(tolerate, PIECES, 'tolerate'),
    options.flag(repair, 'repair')))
}

/**
 * Checks a licence against the vendor's public key or keyring (one key a line, "#" comments), for `product`
 * (any when not given), this machine's code (or `code`), now (or `at`). Every verdict, a refusal too, is a
 * result: `verdict` is one of VERDICTS, `holds` whether it is "holds", `reason` why not. Throws NotAKey for a
 * keyring that is none, NotACode for a `code` that is none.
 * @param {string|Buffer} licence
 * @param {{keyring: string|Buffer, product?: string, code?: string, at?: Date}} settings
 */
function checkLicence (licence, settings) {
  const { keyring, product, code, at } = options.read(settings, ['keyring', 'product', 'code', 'at'],
    'checkLicence')
  return licenceCheck(binding.checkLicence(licence, keyring, product, code, options.seconds(at, 'at')), PIECES)
}

/**
 * A licence file's text for `code`, signed with `secretKey` (the text of a secret key file). `expires` is its last
 * day (UTC). A code that e-mail damaged is refused with NotACode, since its licence would never hold, unless
 * `repair` (sign it without the damage) or `codeAsIs` (sign it as it stands). `fields` are the vendor's own,
 * signed with the rest. An encrypted secret key is opened with `passphrase` for this one signature.
 * @param {string|Buffer} secretKey
 * @param {{code: string, product?: string, licensee?: string, expires?: Date|string, tolerate?: string[],
 *   issuedAt?: Date, fields?: Object<string, string>, repair?: boolean, codeAsIs?: boolean,
 *   passphrase?: string|Buffer}} settings
 * @returns {string}
 */
function issueLicence (secretKey, settings) {
  const given = options.read(settings, ['code', 'product', 'licensee', 'expires', 'tolerate', 'issuedAt', 'fields',
    'repair', 'codeAsIs', 'passphrase'], 'issueLicence')
  const repair = options.flag(given.repair, 'repair')
  const codeAsIs = options.flag(given.codeAsIs, 'codeAsIs')
  if (repair && codeAsIs) throw new errors.InvalidArgument('repair and codeAsIs exclude each other')
  const [names, values] = options.fields(given.fields)
  try {
    return binding.issueLicence(secretKey, given.passphrase, given.code, (repair ? 1 : 0) | (codeAsIs ? 2 : 0),
      given.product, given.licensee, options.day(given.expires, 'expires'),
      options.mask(given.tolerate, PIECES, 'tolerate'), options.seconds(given.issuedAt, 'issuedAt'), names, values)
  } catch (error) {
    if (!(error instanceof errors.NotACode) || error.position !== 0 || repair || codeAsIs) throw error
    const damaged = decode(given.code) // throws NotACode itself for a text that is no code at all
    if (!damaged.damage) throw error
    throw new errors.NotACode(`the code looks damaged in transit (${damaged.damage.steps[0]}); without the damage ` +
      `it reads ${damaged.damage.repaired_code}: give repair: true to sign that, or codeAsIs: true to sign the ` +
      'code as it stands', 0)
  }
}

/**
 * A new Ed25519 key pair; with `passphrase` the secret key file's text is encrypted with it (Argon2id and
 * XChaCha20-Poly1305, libsodium's), as `wren-licence new-key` writes it.
 * @param {{passphrase?: string|Buffer}} [settings]
 * @returns {KeyPair}
 */
function keyPair (settings) {
  const { passphrase } = options.read(settings, ['passphrase'], 'keyPair')
  const pair = binding.keyPair(passphrase)
  return new KeyPair(pair.secretKey, pair.publicKey)
}

/**
 * A decoded piece's text in a few words: "UTC+8", "zh_CN"; "" where the text stands as it is.
 * @param {string} piece  one of PIECES
 * @param {string} text
 */
function clearName (piece, text) {
  return binding.clearName(options.pieceNumber(piece, PIECES), text)
}

/**
 * What a change of `piece` from `licensed` to `current` most likely means and what to do, for a support desk.
 * @param {string} piece  one of PIECES
 */
function changeHint (piece, licensed, current) {
  return binding.changeHint(options.pieceNumber(piece, PIECES), licensed, current)
}

/** @returns {string} the version of libwren inside the addon ("2.0.0.0"). */
function libraryVersion () {
  return binding.version()
}

module.exports = {
  PIECES,
  VERDICTS,
  machineCode,
  machineCodeAsync,
  report,
  decode,
  compare,
  match,
  checkLicence,
  issueLicence,
  keyPair,
  clearName,
  changeHint,
  libraryVersion,
  KeyPair,
  WrenError: errors.WrenError,
  NotACode: errors.NotACode,
  NotAKey: errors.NotAKey,
  InvalidArgument: errors.InvalidArgument,
  OutOfMemory: errors.OutOfMemory,
  LibraryFault: errors.LibraryFault
}
