/* Arguments from JavaScript for libwren: texts as zero-terminated UTF-8, checked before libwren sees them. */
#ifndef WREN_NODE_ARGUMENTS_H
#define WREN_NODE_ARGUMENTS_H

#include <stdbool.h>
#include <stddef.h>

#include <node_api.h>

/* The longest text taken, in bytes: far above any code, key, keyring or licence (libwren reads licences up to
 * 64 KiB), and low enough that a huge string is refused before it is copied. */
#define WREN_NODE_LONGEST_TEXT ((size_t)1 << 20)

/* How a text may be given. */
enum {
  WREN_TEXT_OPTIONAL = 1, /* null or undefined: no text (NULL for libwren) */
  WREN_TEXT_CODE = 2,     /* a machine code: a text libwren cannot take is NotACode rather than InvalidArgument */
  WREN_TEXT_BYTES = 4,    /* a Buffer or Uint8Array of UTF-8 is taken too (keys) */
  WREN_TEXT_SECRET = 8    /* overwritten when given back */
};

typedef struct wren_node_text {
  char* bytes; /* NULL for no text */
  size_t size; /* without the zero byte */
  int flags;
} wren_node_text;

/* Reads argument `value`, named `what` in errors, into `text`. On failure throws (InvalidArgument, NotACode) and
 * returns false; `text` then needs no giving back. */
bool wren_node_read_text(napi_env env, napi_value value, const char* what, int flags, wren_node_text* text);

/* Gives a text back, overwriting a secret first. */
void wren_node_free_text(wren_node_text* text);

/* Overwrites `size` bytes so that the compiler cannot leave the writes out. */
void wren_node_wipe(void* bytes, size_t size);

/* Reads a boolean (undefined: false), an unsigned 32-bit number or a whole number of seconds. On failure throws
 * InvalidArgument and returns false. */
bool wren_node_read_flag(napi_env env, napi_value value, const char* what, bool* flag);
bool wren_node_read_mask(napi_env env, napi_value value, const char* what, unsigned* mask);
bool wren_node_read_seconds(napi_env env, napi_value value, const char* what, long long* seconds);

/* The arguments of a call, exactly `expected` of them (missing ones read as undefined). */
bool wren_node_arguments(napi_env env, napi_callback_info info, size_t expected, napi_value* arguments);

/* A JavaScript string of UTF-8 `text`, or null for NULL. */
napi_value wren_node_string(napi_env env, const char* text);

#endif
