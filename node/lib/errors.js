'use strict'
// The errors of wren-licensing: one base class, WrenError, with a `code` for each kind. The addon makes them
// through make(), so that a failure inside libwren is an exception of these classes, never a crash.

class WrenError extends Error {
  constructor (message, code) {
    super(message)
    this.name = new.target.name
    this.code = code
  }
}

// A text is not a machine code. `reason` says why; `position` is the character at fault, counted from 1 after
// white space around the code is dropped (0: the whole text).
class NotACode extends WrenError {
  constructor (reason, position = 0) {
    super(position ? `not a machine code (character ${position}): ${reason}` : `not a machine code: ${reason}`,
      'WREN_NOT_A_CODE')
    this.reason = reason
    this.position = position
  }
}

// A text is not a Wren key of the kind asked for (a public key or keyring, a secret key file's text), or a
// passphrase does not open it.
class NotAKey extends WrenError {
  constructor (reason) {
    super(reason, 'WREN_NOT_A_KEY')
  }
}

// An argument of the wrong type or out of range: a number where a string is expected, a NUL character in a
// text, a text longer than 1 MiB, a piece that is none, a date before the day of issue.
class InvalidArgument extends WrenError {
  constructor (reason) {
    super(reason, 'WREN_INVALID_ARGUMENT')
  }
}

// The library ran out of memory.
class OutOfMemory extends WrenError {
  constructor (reason) {
    super(reason, 'WREN_OUT_OF_MEMORY')
  }
}

// libwren reported a fault of its own.
class LibraryFault extends WrenError {
  constructor (reason) {
    super(reason, 'WREN_LIBRARY_FAULT')
  }
}

const kinds = { NotACode, NotAKey, InvalidArgument, OutOfMemory, LibraryFault }

// The addon's way to make an error: its kind by class name, the reason, and for NotACode the position.
function make (kind, reason, position) {
  if (kind === 'NotACode') return new NotACode(reason, position)
  return new (kinds[kind] || LibraryFault)(reason)
}

module.exports = { WrenError, NotACode, NotAKey, InvalidArgument, OutOfMemory, LibraryFault, make }
