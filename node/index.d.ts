// Types of wren-licensing: Wren machine codes and signed licences for Node.js and Electron.

/** The pieces of a machine code, in the order they stand in it. */
export type Piece = 'processor_signature' | 'disk_serial' | 'time_zone' | 'os_code' | 'language' | 'ip_address'
/** What a check of a licence found. */
export type Verdict = 'holds' | 'other_machine' | 'expired' | 'other_product' | 'not_signed_by_key' | 'not_a_licence'

export const PIECES: readonly Piece[]
export const VERDICTS: readonly Verdict[]

/** What e-mail or a chat program did to a pasted code. */
export interface Damage {
  steps: string[]
  repaired_code: string
  repaired: boolean
  uncertain: boolean
  [field: string]: unknown
}

/** This machine's report, the JSON of `wren-code --json`; a later release may add fields. */
export interface MachineReport {
  machine_code: string
  processor_signature: string
  disk_serial: string
  time_zone: string
  os_code: string
  language: string
  ip_address: string
  reasons: Record<Piece, string | null>
  disk: string | null
  disk_serial_source: string | null
  warnings: string[]
  virtualization: { hypervisor: string | null, container: string | null, evidence: string[] }
  [field: string]: unknown
}

/** A decoded code, the JSON of `wren-code --json --decode`. */
export interface DecodedCode {
  machine_code: string
  coded_processor_signature: string
  coded_disk_serial: string
  time_zone: string
  os_code: string
  language: string
  ip_address: string
  damage?: Damage
  [field: string]: unknown
}

/** Two codes side by side, the JSON of `wren-code --json --compare`. */
export interface Comparison {
  equal: boolean
  pieces: Array<{ piece: Piece, old: string, new: string, same: boolean, cause: string | null, hint: string | null }>
  [field: string]: unknown
}

/** Whether a machine holds a licence bound to a code, the JSON of `wren-code --json --match`. */
export interface Match {
  matches: boolean
  differing: Array<{ piece: Piece, licensed: string, current: string, tolerated: boolean, cause: string | null,
    hint: string | null }>
  next_step: string | null
  [field: string]: unknown
}

export interface Licence {
  /** "" for a licence of any product. */
  product: string
  licensee: string
  /** "2026-12-15" */
  issued: string
  /** Its last day, "2027-12-31"; null when it never expires. */
  expires: string | null
  code: string
  /** 16 hexadecimal digits naming the key that signed it. */
  keyId: string
  tolerated: Piece[]
  /** The fields beyond the fixed ones: the vendor's own ("order") and a later release's. */
  fields: Readonly<Record<string, string>>
}

export interface LicenceCheck {
  verdict: Verdict
  holds: boolean
  /** Why it does not hold; "" when it does. */
  reason: string
  /** The licence read; null for "not_a_licence". */
  licence: Licence | null
  /** The pieces that differ and are not tolerated (for "other_machine"). */
  differing: Piece[]
}

export class KeyPair {
  /** The text of the secret key file: keep it offline. Not enumerable, so that logs and JSON leave it out. */
  readonly secretKey: string
  /** The public key, one line: "wren-ed25519:" and base64. */
  readonly publicKey: string
}

export function machineCode (): string
export function machineCodeAsync (): Promise<string>
export function report (): MachineReport
export function decode (code: string, options?: { repair?: boolean }): DecodedCode
export function compare (old: string, current: string, options?: { repair?: boolean }): Comparison
export function match (licensed: string, current: string, options?: { tolerate?: Iterable<Piece>, repair?: boolean }): Match
export function checkLicence (licence: string | Uint8Array, options: {
  keyring: string | Uint8Array
  product?: string
  code?: string
  at?: Date
}): LicenceCheck
export function issueLicence (secretKey: string | Uint8Array, options: {
  code: string
  product?: string
  licensee?: string
  expires?: Date | string
  tolerate?: Iterable<Piece>
  issuedAt?: Date
  fields?: Record<string, string>
  repair?: boolean
  codeAsIs?: boolean
  passphrase?: string | Uint8Array
}): string
export function keyPair (options?: { passphrase?: string | Uint8Array }): KeyPair
export function clearName (piece: Piece, text: string): string
export function changeHint (piece: Piece, licensed: string, current: string): string
export function libraryVersion (): string

export class WrenError extends Error {
  readonly code: 'WREN_NOT_A_CODE' | 'WREN_NOT_A_KEY' | 'WREN_INVALID_ARGUMENT' | 'WREN_OUT_OF_MEMORY' | 'WREN_LIBRARY_FAULT'
}
export class NotACode extends WrenError {
  readonly code: 'WREN_NOT_A_CODE'
  readonly reason: string
  /** The character at fault, counted from 1 after white space around the code is dropped; 0 for the whole text. */
  readonly position: number
}
export class NotAKey extends WrenError { readonly code: 'WREN_NOT_A_KEY' }
export class InvalidArgument extends WrenError { readonly code: 'WREN_INVALID_ARGUMENT' }
export class OutOfMemory extends WrenError { readonly code: 'WREN_OUT_OF_MEMORY' }
export class LibraryFault extends WrenError { readonly code: 'WREN_LIBRARY_FAULT' }
