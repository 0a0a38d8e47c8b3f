/* libwren: compute, decode and compare Wren machine codes inside your own program.
 *
 * A machine code is one line of text built from this computer's processor signature, the serial number of
 * drive 0, the time-zone offset, the OS version, the system language and the IPv4 address of the host name; it
 * is the code the Wren desktop program shows and `wren-code` prints. A vendor binds a licence to it, then checks
 * with these functions that the program runs on the licensed machine, and takes codes apart on its licence server.
 *
 * Rules that hold for every function:
 *   - Texts in and out are UTF-8 and end with a zero byte.
 *   - Every function returns a wren_status; wren_status_message() gives a sentence to show a person. Pointers the
 *     function writes through are left alone when it fails, except where a function says otherwise.
 *   - Buffers are the caller's: a function writes at most `*size` bytes, the zero byte included, and sets
 *     `*size` to the bytes the whole text needs (zero byte included) whether or not it fitted, so that a caller
 *     can ask again with enough room. Nothing is ever written past a buffer.
 *   - A wren_report comes from the library and goes back with wren_report_free(); the texts it hands out live as
 *     long as the report.
 *   - Every function may be called from several threads at once: a computation shares nothing with another.
 *
 * The interface keeps its meaning across releases of the same WREN_API_VERSION: functions and values are only
 * added, never changed or removed; a new enum value or piece is added at the end.
 */
#ifndef WREN_H
#define WREN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows a program imports these functions from wren.dll, unless it defines WREN_STATIC to link the static
 * library instead (CMake's Wren::wren_static does). The calling convention is stated, so that a program built with
 * another default (/Gz, /Gr) still calls them right. */
#if defined(_WIN32)
#if defined(WREN_SHARED_LIBRARY_BUILD)
#define WREN_API __declspec(dllexport)
#elif defined(WREN_STATIC)
#define WREN_API
#else
#define WREN_API __declspec(dllimport)
#endif
#define WREN_CALL __cdecl
#elif defined(__GNUC__)
#define WREN_API __attribute__((visibility("default")))
#define WREN_CALL
#else
#define WREN_API
#define WREN_CALL
#endif

/* The interface version: a program built against this header works with every library of the same version. */
#define WREN_API_VERSION 1

typedef enum wren_status {
  WREN_OK = 0,
  WREN_ERROR_INVALID_ARGUMENT = 1, /* a required pointer was NULL, or a value out of range */
  WREN_ERROR_BUFFER_TOO_SMALL = 2, /* *size now holds the bytes needed; the buffer holds nothing useful */
  WREN_ERROR_NOT_UTF8 = 3,         /* a text was not valid UTF-8 */
  WREN_ERROR_NOT_A_CODE = 4,       /* a text was not a machine code; wren_decode() says where and why */
  WREN_ERROR_OUT_OF_MEMORY = 5,
  WREN_ERROR_INTERNAL = 6,         /* a fault inside the library; please report it */
  WREN_ERROR_NOT_A_KEY = 7         /* a text was not a Wren key of the kind asked for (since 1.1.0.0) */
} wren_status;

/* The pieces of a machine code, in the order they stand in it. Used as bit numbers in piece masks. */
typedef enum wren_piece {
  WREN_PIECE_PROCESSOR_SIGNATURE = 0,
  WREN_PIECE_DISK_SERIAL = 1,
  WREN_PIECE_TIME_ZONE = 2,
  WREN_PIECE_OS_CODE = 3,
  WREN_PIECE_LANGUAGE = 4,
  WREN_PIECE_IP_ADDRESS = 5,
  WREN_PIECE_COUNT = 6
} wren_piece;

/* The bit of a piece in a piece mask: WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS). */
#define WREN_PIECE_BIT(piece) (1u << (unsigned)(piece))

/* A sentence that says what a status means, in English; never NULL, owned by the library. */
WREN_API const char* WREN_CALL wren_status_message(wren_status status);

/* The name of a piece as JSON and the manual page write it ("ip_address"); NULL for a value out of range. */
WREN_API const char* WREN_CALL wren_piece_name(wren_piece piece);

/* The product version ("2.0.0.0") and WREN_API_VERSION of the library at run time. */
WREN_API const char* WREN_CALL wren_version(void);
WREN_API int WREN_CALL wren_api_version(void);

/* This machine's code into `buffer` (see the buffer rule above). `buffer` may be NULL when *size is 0. */
WREN_API wren_status WREN_CALL wren_machine_code(char* buffer, size_t* size);

/* Every piece of a code, and for this machine why a piece fell back to its default. */
typedef struct wren_report wren_report;

/* Computes this machine's code with every piece and reason into a new report. */
WREN_API wren_status WREN_CALL wren_report_machine(wren_report** report);

/* Why a text is not a machine code: the character (counted from 1 after white space around the code is
 * dropped; 0 when the text is not UTF-8) and a sentence to show a person. */
typedef struct wren_decode_error {
  size_t position;
  char reason[256];
} wren_decode_error;

/* Takes a code apart into a new report. White space around it (Unicode's, and a byte-order mark) is ignored.
 * On WREN_ERROR_NOT_A_CODE or WREN_ERROR_NOT_UTF8, `error` (when not NULL) says where and why, naming the
 * character ("U+00A0 NO-BREAK SPACE"). Damage from e-mail is named as wren_decode_pasted() names it. */
WREN_API wren_status WREN_CALL wren_decode(const char* code, wren_report** report, wren_decode_error* error);

/* The whole code of a report, as wren_machine_code() gives it; NULL for a comparison or a match. */
WREN_API const char* WREN_CALL wren_report_code(const wren_report* report);

/* A piece of a report. For this machine the processor signature and the drive serial are as read, before the
 * code's substitutions; for a decoded code they are as they stand in the code (the substitutions cannot be
 * undone). The environment pieces are always in clear: "8", "W0", "804", "192.168.1.20". NULL for a piece out of
 * range. */
WREN_API const char* WREN_CALL wren_report_piece(const wren_report* report, wren_piece piece);

/* Why a piece of this machine fell back to its default or is empty ("no disk found"); NULL when it was found,
 * and always NULL for a decoded code. */
WREN_API const char* WREN_CALL wren_report_reason(const wren_report* report, wren_piece piece);

/* Which disk was drive 0 ("/dev/nvme0n1", "\\.\PhysicalDrive0") and where its serial came from ("nvme",
 * "vpd_pg80", "smart", ...); NULL for a decoded code or when unknown. */
WREN_API const char* WREN_CALL wren_report_disk(const wren_report* report);
WREN_API const char* WREN_CALL wren_report_disk_serial_source(const wren_report* report);

/* Gives a report back to the library; NULL is allowed. */
WREN_API void WREN_CALL wren_report_free(wren_report* report);

/* Compares two codes piece by piece: `*differing` gets the mask of pieces that differ (0 when the codes are
 * equal). On WREN_ERROR_NOT_A_CODE, `error` says which text failed: its reason starts with "old code" or
 * "new code". */
WREN_API wren_status WREN_CALL wren_compare(const char* old_code, const char* new_code, unsigned* differing,
                                            wren_decode_error* error);

/* For the support desk: whether `current` still matches the `licensed` code when the pieces in `tolerated` (a
 * mask, such as WREN_PIECE_BIT(WREN_PIECE_IP_ADDRESS), which changes with the network) may differ. `*matches` is
 * 1 or 0; `*differing` (when not NULL) gets every piece that differs, tolerated or not. On WREN_ERROR_NOT_A_CODE
 * the reason starts with "licensed code" or "current code" (before 1.2.0.0: "old code", "new code"). */
WREN_API wren_status WREN_CALL wren_match(const char* licensed, const char* current, unsigned tolerated,
                                          int* matches, unsigned* differing, wren_decode_error* error);

/* ---- Licences (since 1.1.0.0) ----
 *
 * A licence is a short text file that a vendor signs with its Ed25519 secret key: the machine code it is bound
 * to, the product, the licensee, the day it was issued, an optional last day (UTC), the pieces allowed to change,
 * and the id of the key. A program holds the vendor's public key (one line, "wren-ed25519:" and base64) and checks
 * a licence offline. Line ends, white space at the ends of lines and a byte-order mark do not matter; any change
 * to a field does. docs/licensing.md tells the whole way from key to checked licence. */

/* What a check found. Asked in this order, the first that applies is the verdict: not a licence; not signed by
 * the key; another product; the clock behind; expired; another machine; else it holds. */
typedef enum wren_verdict {
  WREN_LICENCE_HOLDS = 0,
  WREN_LICENCE_OTHER_MACHINE = 1,    /* genuine, but a piece differs that it does not tolerate */
  WREN_LICENCE_EXPIRED = 2,          /* genuine, but its last day has passed */
  WREN_LICENCE_OTHER_PRODUCT = 3,    /* genuine, but for another product */
  WREN_LICENCE_NOT_SIGNED_BY_KEY = 4, /* altered, forged, or signed by another key */
  WREN_LICENCE_NOT_A_LICENCE = 5,
  WREN_LICENCE_CLOCK_BEHIND = 6      /* genuine, but the time checked is more than a day before the day it was
                                      * issued: the clock was set back (since the release after 2.0.0.0) */
} wren_verdict;

/* The fields of a licence. */
typedef enum wren_licence_field {
  WREN_LICENCE_PRODUCT = 0,   /* "" for a licence of any product */
  WREN_LICENCE_LICENSEE = 1,
  WREN_LICENCE_ISSUED = 2,    /* "2026-12-15" */
  WREN_LICENCE_EXPIRES = 3,   /* its last day, "2027-12-31"; NULL when it never expires */
  WREN_LICENCE_CODE = 4,      /* the machine code exactly as Wren composed it */
  WREN_LICENCE_KEY_ID = 5,    /* 16 hexadecimal digits naming the key that signed it */
  WREN_LICENCE_TOLERATED = 6  /* the piece names allowed to differ, "ip_address,time_zone"; "" for none */
} wren_licence_field;

/* A licence that was read; its texts live as long as it does. */
typedef struct wren_licence wren_licence;

/* For `at_time`: the present time. */
#define WREN_NOW (-1LL)

/* A sentence for a verdict, in English; never NULL. */
WREN_API const char* WREN_CALL wren_verdict_message(wren_verdict verdict);

/* Checks `licence_text` against `public_key`: the vendor's public key, or (since 2.0.0.0) a keyring, the keys a
 * product trusts, one a line, with "#" comment lines and blank lines between them, so that a key can be rotated
 * and a second signer added without a new release of the product. For `product` (NULL: any), the machine code `code` (NULL: this
 * machine's) and the time `at_time` (seconds since 1970-01-01 UTC, or WREN_NOW). Returns WREN_OK when a verdict
 * was reached, whatever it is, and sets `*verdict`; `*licence` (when `licence` is not NULL) gets the licence read
 * (NULL for WREN_LICENCE_NOT_A_LICENCE), to give back with wren_licence_free(). `error` (when not NULL) gets the
 * reason of any verdict but WREN_LICENCE_HOLDS, and for WREN_LICENCE_NOT_A_LICENCE the line at fault as its
 * position (0: the whole text). WREN_ERROR_NOT_A_KEY: `public_key` is not a public key or keyring (a keyring
 * with no key, a key twice, a secret key; the reason names the line); WREN_ERROR_NOT_A_CODE:
 * `code` is not a machine code. The signature is checked with libsodium's own constant-time verification. */
WREN_API wren_status WREN_CALL wren_licence_check(const char* licence_text, const char* public_key,
                                                  const char* product, const char* code, long long at_time,
                                                  wren_verdict* verdict, wren_licence** licence,
                                                  wren_decode_error* error);

/* A field of a licence; NULL for a field it does not have or a value out of range. */
WREN_API const char* WREN_CALL wren_licence_field_text(const wren_licence* licence, wren_licence_field field);

/* The mask of pieces the licence tolerates, and of those that differ in the check that read it and are not
 * tolerated (what makes WREN_LICENCE_OTHER_MACHINE). */
WREN_API unsigned WREN_CALL wren_licence_tolerated(const wren_licence* licence);
WREN_API unsigned WREN_CALL wren_licence_differing(const wren_licence* licence);

/* Gives a licence back to the library; NULL is allowed. */
WREN_API void WREN_CALL wren_licence_free(wren_licence* licence);

/* For licence servers: the licence file for `code` (raw, or as wren-code shows it), signed with `secret_key` (the
 * text of a secret key file), into `buffer` (the buffer rule). `product`, `licensee` and `expires`
 * ("YYYY-MM-DD", its last day) may be NULL; `tolerated` is a piece mask; `issued_at` is the time of issue in
 * seconds since 1970-01-01 UTC (up to the end of 9999), or WREN_NOW. WREN_ERROR_NOT_A_KEY: `secret_key` is not a
 * secret key; WREN_ERROR_INVALID_ARGUMENT: `expires` is not a date on or after the day of issue, `issued_at` is
 * out of that range, or the licence would be larger than a reader takes (64 KiB). The secret key is not kept. */
WREN_API wren_status WREN_CALL wren_licence_issue(const char* secret_key, const char* code, const char* product,
                                                  const char* licensee, const char* expires, unsigned tolerated,
                                                  long long issued_at, char* buffer, size_t* size);

/* A new key pair: the text of a secret key file into `secret_key` and the public key into `public_key`, each by
 * the buffer rule (both sizes are set; nothing is written unless both fit). Keep the secret key offline. */
WREN_API wren_status WREN_CALL wren_key_pair(char* secret_key, size_t* secret_size, char* public_key,
                                             size_t* public_size);

/* ---- Secret keys at rest under a passphrase (since 2.0.0.0) ----
 *
 * A secret key file may be encrypted with a passphrase: libsodium's Argon2id makes a key of it (about half a
 * second and 256 MiB) and XChaCha20-Poly1305 seals the secret key under that. Unencrypted files of 1.x read as
 * before. */

/* wren_key_pair() with the secret key file encrypted with `passphrase` (1 to 1024 bytes of UTF-8). */
WREN_API wren_status WREN_CALL wren_key_pair_encrypted(const char* passphrase, char* secret_key, size_t* secret_size,
                                                       char* public_key, size_t* public_size);

/* The secret key of the file text `secret_key`, opened with `passphrase` (NULL for a file that is not encrypted),
 * as the text of an unencrypted key file into `buffer` (the buffer rule), for the functions that sign: keep it no
 * longer than needed, and overwrite it then. WREN_ERROR_NOT_A_KEY: no secret key, or the passphrase does not open
 * it; `error` (when not NULL) says which, never quoting the key or the passphrase. */
WREN_API wren_status WREN_CALL wren_secret_key_open(const char* secret_key, const char* passphrase, char* buffer,
                                                    size_t* size, wren_decode_error* error);

/* ---- Codes as people paste them (since 1.2.0.0) ---- */

/* Flags of wren_decode_pasted(). */
#define WREN_DECODE_REPAIR 1u /* read a code damaged in transit as it reads without the damage */

/* Takes apart a code as a person pasted it, perhaps after e-mail or a chat program damaged it: a line break where
 * a mail program wrapped it, a quoted-printable soft break ("=" at a line's end) or escape ("=C2=A0"), a "> "
 * quote mark, a zero-width space, soft hyphen or other invisible character, a no-break space, a typographic dash
 * for "-", spaces around the "-" that opens the environment part. Such damage is never repaired silently: the
 * report says each step (wren_report_damage) and the code without it (wren_report_repaired_code); with
 * WREN_DECODE_REPAIR the report is of that repaired code (wren_report_was_repaired). A code of printable ASCII
 * that reads as it stands is never taken for damaged. On WREN_ERROR_NOT_A_CODE the reason also names the first
 * step of any damage and the code without it. wren_decode() is this without flags. */
WREN_API wren_status WREN_CALL wren_decode_pasted(const char* text, unsigned flags, wren_report** report,
                                                  wren_decode_error* error);

/* What transit did to a decoded code, one step a line ("a line break at character 29\n"); NULL when nothing. */
WREN_API const char* WREN_CALL wren_report_damage(const wren_report* report);

/* That code without the damage; NULL when there was none or removing it gives no machine code. */
WREN_API const char* WREN_CALL wren_report_repaired_code(const wren_report* report);

/* 1 when the report is of the repaired code (WREN_DECODE_REPAIR), else 0. */
WREN_API int WREN_CALL wren_report_was_repaired(const wren_report* report);

/* A decoded piece's text in a few words, into `buffer` (the buffer rule): "UTC+8", "zh_CN", "Windows 7 (6.1)",
 * "default"; "" for the hardware pieces, which stand as they are, and for a text that is no such piece. */
WREN_API wren_status WREN_CALL wren_piece_clear_name(wren_piece piece, const char* text, char* buffer, size_t* size);

/* What a change of `piece` from `licensed` to `current` (decoded texts) most likely means and what to do, as a
 * sentence for a support desk, into `buffer` (the buffer rule): another drive, a drive that could not be read (run
 * as administrator), a code damaged in transit (ask for it as an attachment), a changed setting. */
WREN_API wren_status WREN_CALL wren_piece_hint(wren_piece piece, const char* licensed, const char* current,
                                               char* buffer, size_t* size);

/* ---- Where this machine's code was made (since 1.2.0.0) ----
 *
 * A clone of a virtual machine or a container image has its original's code, and a code without a drive serial
 * names a processor model rather than a machine. A report of this machine (wren_report_machine) says both; none
 * of it enters the code. */

typedef enum wren_host_field {
  WREN_HOST_HYPERVISOR = 0, /* as it names itself: "KVM", "VMware", "Microsoft Hv", "Xen", "QEMU (TCG)", "QEMU" */
  WREN_HOST_CONTAINER = 1,  /* "docker", "podman", "lxc", "systemd-nspawn", "wsl" */
  WREN_HOST_EVIDENCE = 2    /* what was read, one a line: "CPUID leaf 1 ECX bit 31 and leaf 0x40000000\n" */
} wren_host_field;

/* A field of where a report's machine runs; NULL when there is no hypervisor, no container, no evidence, for a
 * decoded code, or for a value out of range. On Windows only CPUID is read. */
WREN_API const char* WREN_CALL wren_report_host(const wren_report* report, wren_host_field field);

/* Why a report's code may name a kind of machine rather than one, one sentence a line: no drive serial, a loopback
 * or default address, the default language; NULL when there is no such reason, and for a decoded code. */
WREN_API const char* WREN_CALL wren_report_warnings(const wren_report* report);

/* ---- Every report as JSON (since 2.0.0.0) ----
 *
 * A report is also one JSON object: exactly what `wren-code --json` prints for the same question, with every
 * field the accessors above give and any that a later release adds, so that a binding reads new information
 * without a new function. The manual page of wren-code lists the fields. */

/* The report as JSON into `buffer` (the buffer rule): for this machine, a decoded code, a comparison or a
 * match. */
WREN_API wren_status WREN_CALL wren_report_json(const wren_report* report, char* buffer, size_t* size);

/* Compares two codes as wren-code --compare does, into a new report: every piece side by side, and for each that
 * differs its likely cause and a hint; flags as for wren_decode_pasted(). Its only text is its JSON: the other
 * accessors give NULL (0). On WREN_ERROR_NOT_A_CODE the reason starts with "old code" or "new code". */
WREN_API wren_status WREN_CALL wren_compare_report(const char* old_code, const char* new_code, unsigned flags,
                                                   wren_report** report, wren_decode_error* error);

/* Whether `current` holds the licence bound to `licensed`, as wren-code --match says it, into a new report: the
 * pieces that differ with their causes and hints, and the next step when it does not hold. `tolerated` is a
 * piece mask; flags as for wren_decode_pasted(). Its only text is its JSON. On WREN_ERROR_NOT_A_CODE the reason
 * starts with "licensed code" or "current code". */
WREN_API wren_status WREN_CALL wren_match_report(const char* licensed, const char* current, unsigned tolerated,
                                                 unsigned flags, wren_report** report, wren_decode_error* error);

/* ---- Licences for codes as people send them (since 2.0.0.0) ---- */

/* Flags of wren_licence_issue_code(): what to sign when the code looks damaged in transit. */
#define WREN_ISSUE_REPAIR 1u     /* the code without the damage, as wren_decode_pasted() repairs it */
#define WREN_ISSUE_CODE_AS_IS 2u /* the code as it stands, damage and all (the vendor has confirmed it) */

/* wren_licence_issue() with a choice for a code that e-mail or a chat program damaged (a line break, a zero-width
 * space...): without a flag such a code is refused with WREN_ERROR_NOT_A_CODE, since a licence for it would never
 * hold on the customer's machine; wren_decode_pasted() says what the damage is. wren_licence_issue() is this
 * without flags (before 2.0.0.0 it signed such a code as it stood). Both flags at once are
 * WREN_ERROR_INVALID_ARGUMENT. */
WREN_API wren_status WREN_CALL wren_licence_issue_code(const char* secret_key, const char* code, unsigned flags,
                                                       const char* product, const char* licensee,
                                                       const char* expires, unsigned tolerated, long long issued_at,
                                                       char* buffer, size_t* size);

/* ---- Fields of the vendor's own (since 2.0.0.0) ----
 *
 * A licence may carry fields beyond the fixed ones: the vendor's own (an order number, seats, features) and those
 * later releases add. Each is signed like every field and ignored by the verdict, so a product built today checks
 * a licence a later release issues; a licence that names a field a reader must understand is refused by a reader
 * that does not know it (WREN_LICENCE_NOT_A_LICENCE, "needs a newer Wren"). A name is 1 to 40 lower-case letters,
 * digits and "-", a letter first, and none of the fixed fields' names; a value is any UTF-8 text. */

/* A field of `licence` by its name in the licence file ("product", "expires", "order"), or NULL when it has none. */
WREN_API const char* WREN_CALL wren_licence_field_named(const wren_licence* licence, const char* name);

/* How many fields beyond the fixed ones `licence` has, and the name of each in the order of their names (NULL
 * past the last). */
WREN_API size_t WREN_CALL wren_licence_extra_count(const wren_licence* licence);
WREN_API const char* WREN_CALL wren_licence_extra_name(const wren_licence* licence, size_t index);

/* wren_licence_issue_code() with `count` fields of the vendor's own, `names[i]` = `values[i]` (both NULL when
 * `count` is 0). WREN_ERROR_INVALID_ARGUMENT also for a name outside the rule or given twice; WREN_ERROR_NOT_UTF8
 * for a value that is not UTF-8. */
WREN_API wren_status WREN_CALL wren_licence_issue_fields(const char* secret_key, const char* code, unsigned flags,
                                                         const char* product, const char* licensee,
                                                         const char* expires, unsigned tolerated,
                                                         long long issued_at, const char* const* names,
                                                         const char* const* values, size_t count, char* buffer,
                                                         size_t* size);

/* ---- Licences of Wren 1.x (since 2.1.0.0) ----
 *
 * Wren 1.x read a Linux machine's language and zone from the process's environment (LC_ALL, else LC_MESSAGES,
 * else LANG; TZ, else /etc/localtime); since 2.0.0.0 they are the system's. A licence issued for the code 1.x
 * gave keeps holding where that code is made: wren_licence_check() on this machine's code (`code` NULL) holds
 * it, with a detail. On Windows codes never followed the environment: the 1.x code is the machine's code. */

/* This machine's code by the rule of Wren 1.x in this process, into `buffer` (the buffer rule). It differs from
 * wren_machine_code() in the language and the zone alone, and only where the environment sets them otherwise
 * than the system. */
WREN_API wren_status WREN_CALL wren_legacy_machine_code(char* buffer, size_t* size);

/* The detail of the check of this machine's code that read `licence`: for a licence that holds only as issued
 * for this machine's 1.x code (the verdict stays WREN_LICENCE_HOLDS), "holds: issued for the code this session
 * gave before 2.0.0.0; re-issue it for the machine's code <CODE>"; for WREN_LICENCE_OTHER_MACHINE where this
 * session's 1.x reading gives the licensed language or zone, what happened, piece by piece ("language: probably a
 * code of Wren 1.x, made from the session's LANG=de_DE.UTF-8; since 2.0.0.0 the system's setting is used:
 * re-issue the licence for the current code"); NULL otherwise, and for a check of a given code. */
WREN_API const char* WREN_CALL wren_licence_detail(const wren_licence* licence);

/* ---- Erasing personal data (since 2.1.0.0) ---- */

/* `code` with its address piece blanked: the address is the default "0.0.0.0", every other piece as it stands
 * (an address is personal data; a desk that erases a customer keeps their codes' other pieces). The code is
 * written into `buffer` as wren_machine_code() writes one. WREN_ERROR_NOT_A_CODE (with `error`) for a text that
 * is no code. */
WREN_API wren_status WREN_CALL wren_code_address_blanked(const char* code, char* buffer, size_t* size,
                                                         wren_decode_error* error);

#ifdef __cplusplus
}
#endif

#endif /* WREN_H */
