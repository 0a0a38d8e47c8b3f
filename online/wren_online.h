/* libwren-online: a product activates, keeps and renews its Wren licence at the vendor's licence desk.
 *
 * A library of its own beside libwren (which it uses for machine codes and licence checks), so that a product that
 * never goes online carries no network code. On Linux it speaks HTTP through libcurl, on Windows through WinHTTP.
 *
 * wren_online_ensure() is the one call a product makes at start-up: it reads the licence file and checks it
 * offline (this never waits on the network); activates with an order key when there is no licence for this
 * machine; renews a licence that ends within a few days (a renewal that fails leaves it in force to its last day);
 * stores every new licence atomically; guards against a clock turned back; and answers one state with a sentence
 * for the user. wren_online_activate() and wren_online_renew() are the two requests it makes, for scripts and
 * support.
 *
 * The rules of libwren hold here too (wren.h): texts are UTF-8 and end with a zero byte; every function returns a
 * wren_status; buffers follow the buffer rule; results come from the library and go back with their _free
 * function; every function may be called from several threads at once. A refusal, a queue or a desk out of reach
 * is an answer (WREN_OK with its outcome or state), never an error: only bad arguments and faults are. Every call
 * that goes online ends within its timeout, retries included.
 */
#ifndef WREN_ONLINE_H
#define WREN_ONLINE_H

#include "wren.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(WREN_ONLINE_LIBRARY_BUILD)
#define WREN_ONLINE_API __declspec(dllexport)
#else
#define WREN_ONLINE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define WREN_ONLINE_API __attribute__((visibility("default")))
#else
#define WREN_ONLINE_API
#endif

/* The interface version of libwren-online (libwren-online.so.1, wren-online.dll). */
#define WREN_ONLINE_API_VERSION 1

/* What a request to the desk came to. UNAVAILABLE is every "try again later" that is not a queue: no answer
 * (refused, timed out, no route, a secure channel that failed), 429 Too Many Requests, or the desk's own 5xx. */
typedef enum wren_online_outcome {
  WREN_ONLINE_ACTIVATED = 0,   /* a seat of the order: a licence */
  WREN_ONLINE_REISSUED = 1,    /* a machine of the order already: a fresh licence, no seat used */
  WREN_ONLINE_TRANSFERRED = 2, /* the order's machine most like this one gave its seat to it: a licence */
  WREN_ONLINE_RENEWED = 3,     /* a fresh licence in place of the one sent */
  WREN_ONLINE_QUEUED = 4,      /* every seat is taken: the request waits for the vendor's staff (409) */
  WREN_ONLINE_REFUSED = 5,     /* the desk said no; the reason is its words */
  WREN_ONLINE_UNAVAILABLE = 6  /* no answer now; try again later (after Retry-After, where given) */
} wren_online_outcome;

/* What wren_online_ensure() found. The product may run in the first three. */
typedef enum wren_online_state {
  WREN_ONLINE_LICENSED = 0,          /* the licence holds here (and was not due for renewal, or could not be) */
  WREN_ONLINE_STATE_RENEWED = 1,     /* a fresh licence was stored */
  WREN_ONLINE_OFFLINE = 2,           /* the desk was out of reach; the licence stays in force to its last day */
  WREN_ONLINE_NEEDS_ACTIVATION = 3,  /* no licence for this machine: the code and the customers' page are given */
  WREN_ONLINE_WAITING_FOR_STAFF = 4, /* the activation waits for the vendor's staff */
  WREN_ONLINE_STATE_REFUSED = 5,     /* the desk refused a licence for this machine */
  WREN_ONLINE_EXPIRED = 6,           /* the licence has ended, and it could not be renewed */
  WREN_ONLINE_CLOCK_BEHIND = 7       /* the clock is more than a day behind the licence's issue or last use */
} wren_online_state;

/* Flags of the calls that go online. */
#define WREN_ONLINE_ALLOW_HTTP 1u /* plain http:// to another machine (without it, http:// is for loopback only) */

/* The names of outcomes and states as JSON and the commands write them ("activated", "needs_activation");
 * NULL for a value out of range. */
WREN_ONLINE_API const char* WREN_CALL wren_online_outcome_name(wren_online_outcome outcome);
WREN_ONLINE_API const char* WREN_CALL wren_online_state_name(wren_online_state state);

/* 1 when the product may run in `state` (licensed, renewed, offline), else 0. */
WREN_ONLINE_API int WREN_CALL wren_online_state_may_run(wren_online_state state);

/* The library's version ("2.0.0.0"). */
WREN_ONLINE_API const char* WREN_CALL wren_online_version(void);

/* ---- One request ---- */

typedef struct wren_online_answer wren_online_answer;

/* Asks the desk at `desk_url` (https://...) for a licence of the order `order_key` for `code` (NULL: this
 * machine's), within `timeout_ms` milliseconds (1 to 3600000), retrying with backoff while the desk says "later"
 * and time is left. `*answer` gets the answer, to give back with wren_online_answer_free(). Activating one code
 * again is no second seat, so a retry is safe. WREN_ERROR_INVALID_ARGUMENT: a NULL pointer, an address that is no
 * https:// (or loopback http://) address, an empty order key, a timeout out of range; WREN_ERROR_NOT_A_CODE:
 * `code` is no machine code. */
WREN_ONLINE_API wren_status WREN_CALL wren_online_activate(const char* desk_url, const char* order_key,
                                                           const char* code, unsigned timeout_ms, unsigned flags,
                                                           wren_online_answer** answer);

/* Asks the desk for a fresh licence in place of `licence_text`, for `code` (NULL: this machine's current code,
 * for which the desk re-issues it). As wren_online_activate(). */
WREN_ONLINE_API wren_status WREN_CALL wren_online_renew(const char* desk_url, const char* licence_text,
                                                        const char* code, unsigned timeout_ms, unsigned flags,
                                                        wren_online_answer** answer);

WREN_ONLINE_API wren_online_outcome WREN_CALL wren_online_answer_outcome(const wren_online_answer* answer);
/* The licence's text; NULL unless one was issued (activated, reissued, transferred, renewed). */
WREN_ONLINE_API const char* WREN_CALL wren_online_answer_licence(const wren_online_answer* answer);
/* The HTTP status; 0 when no answer came. */
WREN_ONLINE_API int WREN_CALL wren_online_answer_http_status(const wren_online_answer* answer);
/* Seconds the desk asked to wait (Retry-After of a 429 or 503); -1 when it named none. */
WREN_ONLINE_API long long WREN_CALL wren_online_answer_retry_after(const wren_online_answer* answer);
/* The desk's words for a refusal or a queue, or what failed; "" for a licence. */
WREN_ONLINE_API const char* WREN_CALL wren_online_answer_reason(const wren_online_answer* answer);
/* Gives an answer back to the library; NULL is allowed. */
WREN_ONLINE_API void WREN_CALL wren_online_answer_free(wren_online_answer* answer);

/* Stores `licence_text` as the file `licence_file`: written beside it (readable by this user alone), flushed to
 * the disk and renamed over it, so that a reader, or a start after a crash, finds the old file or the new one
 * whole. WREN_ERROR_INVALID_ARGUMENT: a NULL pointer, or the file could not be written; `error` (when not NULL)
 * then says why. */
WREN_ONLINE_API wren_status WREN_CALL wren_online_store_licence(const char* licence_file, const char* licence_text,
                                                                wren_decode_error* error);

/* ---- At start-up ---- */

typedef struct wren_online_start wren_online_start;

/* The start-up decision for `product` with the licence file `licence_file`, checked against `keyring` (the
 * vendor's public key or keyring, as wren_licence_check() takes it). `order_key` (NULL: none) activates when there
 * is no licence for this machine; a licence that ends within `renew_days` days (today counted; -1: 7) is renewed
 * within `timeout_ms` (0: 5000). A new licence is written beside the file, flushed to the disk and renamed over
 * it (readable by this user alone); the latest time a licence held is kept in the file `licence_file` ".state".
 * WREN_ERROR_INVALID_ARGUMENT: a NULL pointer or a value out of range; WREN_ERROR_NOT_A_KEY: `keyring` is none. */
WREN_ONLINE_API wren_status WREN_CALL wren_online_ensure(const char* desk_url, const char* licence_file,
                                                         const char* keyring, const char* product,
                                                         const char* order_key, int renew_days, unsigned timeout_ms,
                                                         unsigned flags, wren_online_start** start);

WREN_ONLINE_API wren_online_state WREN_CALL wren_online_start_state(const wren_online_start* start);
/* The licence in force (its text); NULL when none is (needs_activation, waiting_for_staff, refused, expired,
 * clock_behind). */
WREN_ONLINE_API const char* WREN_CALL wren_online_start_licence(const wren_online_start* start);
/* Days the licence still holds, today counted; -1 for a licence without a last day, or none in force. */
WREN_ONLINE_API int WREN_CALL wren_online_start_days_left(const wren_online_start* start);
/* This machine's code, and the desk's customers' page (the desk's address and "/"), for the offline path. */
WREN_ONLINE_API const char* WREN_CALL wren_online_start_code(const wren_online_start* start);
WREN_ONLINE_API const char* WREN_CALL wren_online_start_page_url(const wren_online_start* start);
/* The sentence for the user, in English. */
WREN_ONLINE_API const char* WREN_CALL wren_online_start_message(const wren_online_start* start);
/* The whole answer as one JSON object ("state", "may_run", "message", "licence", "days_left", "code",
 * "page_url"), into `buffer` by the buffer rule. */
WREN_ONLINE_API wren_status WREN_CALL wren_online_start_json(const wren_online_start* start, char* buffer,
                                                             size_t* size);
/* Gives a start back to the library; NULL is allowed. */
WREN_ONLINE_API void WREN_CALL wren_online_start_free(wren_online_start* start);

#ifdef __cplusplus
}
#endif

#endif /* WREN_ONLINE_H */
