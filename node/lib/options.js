'use strict'
// Options of the API in JavaScript's idiom, turned into what the addon takes: piece names into masks, Dates into
// seconds (UTC), and every option checked, so that a mistyped one is an error rather than ignored.
const { InvalidArgument } = require('./errors')

// The last second a licence can speak of: the end of 9999 (UTC).
const LAST_SECOND = 253402300799
// The addon's WREN_NOW.
const NOW = -1

// `options` as an object with no other keys than `known`.
function read (options, known, what) {
  if (options === undefined || options === null) return {}
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new InvalidArgument(`the options of ${what} must be an object`)
  }
  for (const key of Object.keys(options)) {
    if (!known.includes(key)) {
      throw new InvalidArgument(`${what} has no option "${key}"; its options are ${known.join(', ')}`)
    }
  }
  return options
}

function flag (value, what) {
  if (value === undefined) return false
  if (typeof value !== 'boolean') throw new InvalidArgument(`${what} must be true or false`)
  return value
}

// A mask of pieces from their names ("ip_address").
function mask (pieces, names, what) {
  if (pieces === undefined || pieces === null) return 0
  if (typeof pieces === 'string' || typeof pieces[Symbol.iterator] !== 'function') {
    throw new InvalidArgument(`${what} takes a list of pieces, such as ["ip_address"]`)
  }
  let bits = 0
  for (const piece of pieces) bits |= 1 << pieceNumber(piece, names)
  return bits
}

// A piece's number in libwren from its name.
function pieceNumber (piece, names) {
  const number = names.indexOf(piece)
  if (number < 0) {
    throw new InvalidArgument(`${JSON.stringify(piece)} is not a piece; the pieces are ${names.join(', ')}`)
  }
  return number
}

// The piece names of a mask, in the order of the pieces.
function pieces (bits, names) {
  return names.filter((name, number) => bits & (1 << number))
}

// A time as the addon takes it: undefined for now, or a Date from 1970 to the end of 9999 (UTC).
function seconds (at, what) {
  if (at === undefined || at === null) return NOW
  if (!(at instanceof Date) || Number.isNaN(at.getTime())) throw new InvalidArgument(`${what} must be a Date`)
  const value = Math.floor(at.getTime() / 1000)
  if (value < 0 || value > LAST_SECOND) {
    throw new InvalidArgument(`${what} is outside 1970-01-01 to 9999-12-31 (UTC)`)
  }
  return value
}

// A last day: a Date (its day in UTC) or the text "YYYY-MM-DD", which libwren checks.
function day (value, what) {
  if (value === undefined || value === null) return null
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) throw new InvalidArgument(`${what} must be a valid Date`)
    return value.toISOString().slice(0, 10)
  }
  if (typeof value !== 'string') throw new InvalidArgument(`${what} must be a Date or a "YYYY-MM-DD" text`)
  return value
}

// The vendor's own fields, { order: "A-1001" }, as names and values.
function fields (value) {
  if (value === undefined || value === null) return [[], []]
  if (typeof value !== 'object' || Array.isArray(value) || value instanceof Map) {
    throw new InvalidArgument('fields must be an object of names and texts, such as { order: "A-1001" }')
  }
  return [Object.keys(value), Object.values(value)]
}

module.exports = { read, flag, mask, pieceNumber, pieces, seconds, day, fields }
