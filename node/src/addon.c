/* The addon's functions: thin calls of libwren, texts in and out. index.js gives them JavaScript's idiom (options
 * objects, piece names, parsed reports, error classes); every rule is libwren's. */
#include <stdlib.h>
#include <string.h>

#include <node_api.h>

#include "arguments.h"
#include "errors.h"
#include "wren.h"

/* ---- Texts libwren writes by the buffer rule ---- */

typedef wren_status (*fill_function)(const void* context, char* buffer, size_t* size);

/* The text `fill` writes, asked again with room enough, into a new allocation (`*text`), or a failing status.
 * A buffer that was too small is overwritten before it goes: it may hold part of a secret key. */
static wren_status buffered(fill_function fill, const void* context, char** text) {
  size_t size = 0;
  char* buffer = NULL;
  for (;;) {
    wren_status status = fill(context, buffer, &size);
    if (status == WREN_OK && buffer != NULL) {
      *text = buffer;
      return WREN_OK;
    }
    if (buffer != NULL) {
      wren_node_wipe(buffer, size);
      free(buffer);
    }
    if (status != WREN_ERROR_BUFFER_TOO_SMALL) {
      return status == WREN_OK ? WREN_ERROR_INTERNAL : status;
    }
    buffer = malloc(size);
    if (buffer == NULL) {
      return WREN_ERROR_OUT_OF_MEMORY;
    }
  }
}

/* A secret text handed to JavaScript, overwritten and given back. */
static napi_value secret_string(napi_env env, char* text) {
  napi_value value = wren_node_string(env, text);
  wren_node_wipe(text, strlen(text));
  free(text);
  return value;
}

static napi_value owned_string(napi_env env, char* text) {
  napi_value value = wren_node_string(env, text);
  free(text);
  return value;
}

/* ---- This machine ---- */

static wren_status fill_machine_code(const void* context, char* buffer, size_t* size) {
  (void)context;
  return wren_machine_code(buffer, size);
}

static napi_value machine_code(napi_env env, napi_callback_info info) {
  (void)info;
  char* code = NULL;
  wren_status status = buffered(fill_machine_code, NULL, &code);
  if (status != WREN_OK) {
    return wren_node_throw_status(env, status, NULL);
  }
  return owned_string(env, code);
}

/* machineCodeAsync(): the same on a thread of libuv's pool, settling a Promise. */
typedef struct machine_code_job {
  napi_async_work work;
  napi_deferred deferred;
  wren_status status;
  char* code;
} machine_code_job;

static void compute_machine_code(napi_env env, void* data) {
  (void)env;
  machine_code_job* job = data;
  job->status = buffered(fill_machine_code, NULL, &job->code);
}

static void settle_machine_code(napi_env env, napi_status work_status, void* data) {
  machine_code_job* job = data;
  if (work_status == napi_ok && job->status == WREN_OK) {
    napi_resolve_deferred(env, job->deferred, wren_node_string(env, job->code));
  } else {
    wren_status status = work_status == napi_ok ? job->status : WREN_ERROR_INTERNAL;
    napi_reject_deferred(env, job->deferred,
                         wren_node_error(env, wren_node_error_kind(status), wren_status_message(status), 0));
  }
  napi_delete_async_work(env, job->work);
  free(job->code);
  free(job);
}

static napi_value machine_code_async(napi_env env, napi_callback_info info) {
  (void)info;
  machine_code_job* job = calloc(1, sizeof *job);
  if (job == NULL) {
    return wren_node_throw_status(env, WREN_ERROR_OUT_OF_MEMORY, NULL);
  }
  napi_value promise, name;
  napi_create_string_utf8(env, "wren-licensing:machineCodeAsync", NAPI_AUTO_LENGTH, &name);
  if (napi_create_promise(env, &job->deferred, &promise) != napi_ok) {
    free(job);
    return wren_node_throw(env, WREN_NODE_LIBRARY_FAULT, "no Promise could be made", 0);
  }
  if (napi_create_async_work(env, NULL, name, compute_machine_code, settle_machine_code, job, &job->work) !=
          napi_ok ||
      napi_queue_async_work(env, job->work) != napi_ok) {
    napi_reject_deferred(env, job->deferred,
                         wren_node_error(env, WREN_NODE_LIBRARY_FAULT, "the work could not be queued", 0));
    if (job->work != NULL) {
      napi_delete_async_work(env, job->work);
    }
    free(job);
  }
  return promise;
}

/* ---- Reports, as the JSON libwren writes ---- */

static wren_status fill_report_json(const void* report, char* buffer, size_t* size) {
  return wren_report_json(report, buffer, size);
}

/* The JSON of a report that a call made (`status`), with the report given back. */
static napi_value report_json(napi_env env, wren_status status, wren_report* report, const wren_decode_error* error) {
  if (status != WREN_OK) {
    return wren_node_throw_status(env, status, error);
  }
  char* json = NULL;
  status = buffered(fill_report_json, report, &json);
  wren_report_free(report);
  if (status != WREN_OK) {
    return wren_node_throw_status(env, status, NULL);
  }
  return owned_string(env, json);
}

static napi_value machine_report(napi_env env, napi_callback_info info) {
  (void)info;
  wren_report* report = NULL;
  wren_status status = wren_report_machine(&report);
  return report_json(env, status, report, NULL);
}

/* decode(text, repair) */
static napi_value decode(napi_env env, napi_callback_info info) {
  napi_value arguments[2];
  wren_node_text code;
  bool repair = false;
  if (!wren_node_arguments(env, info, 2, arguments) || !wren_node_read_flag(env, arguments[1], "repair", &repair) ||
      !wren_node_read_text(env, arguments[0], "code", WREN_TEXT_CODE, &code)) {
    return NULL;
  }
  wren_report* report = NULL;
  wren_decode_error error = {0};
  wren_status status = wren_decode_pasted(code.bytes, repair ? WREN_DECODE_REPAIR : 0u, &report, &error);
  wren_node_free_text(&code);
  return report_json(env, status, report, &error);
}

/* compare(old, new, repair) and match(licensed, current, tolerated, repair): two codes side by side. */
static bool read_two_codes(napi_env env, napi_value* arguments, const char* first, const char* second,
                           wren_node_text* codes) {
  if (!wren_node_read_text(env, arguments[0], first, WREN_TEXT_CODE, &codes[0])) {
    return false;
  }
  if (!wren_node_read_text(env, arguments[1], second, WREN_TEXT_CODE, &codes[1])) {
    wren_node_free_text(&codes[0]);
    return false;
  }
  return true;
}

static napi_value compare(napi_env env, napi_callback_info info) {
  napi_value arguments[3];
  wren_node_text codes[2];
  bool repair = false;
  if (!wren_node_arguments(env, info, 3, arguments) || !wren_node_read_flag(env, arguments[2], "repair", &repair) ||
      !read_two_codes(env, arguments, "old code", "new code", codes)) {
    return NULL;
  }
  wren_report* report = NULL;
  wren_decode_error error = {0};
  wren_status status =
      wren_compare_report(codes[0].bytes, codes[1].bytes, repair ? WREN_DECODE_REPAIR : 0u, &report, &error);
  wren_node_free_text(&codes[0]);
  wren_node_free_text(&codes[1]);
  return report_json(env, status, report, &error);
}

static napi_value match(napi_env env, napi_callback_info info) {
  napi_value arguments[4];
  wren_node_text codes[2];
  unsigned tolerated = 0;
  bool repair = false;
  if (!wren_node_arguments(env, info, 4, arguments) ||
      !wren_node_read_mask(env, arguments[2], "tolerated", &tolerated) ||
      !wren_node_read_flag(env, arguments[3], "repair", &repair) ||
      !read_two_codes(env, arguments, "licensed code", "current code", codes)) {
    return NULL;
  }
  wren_report* report = NULL;
  wren_decode_error error = {0};
  wren_status status = wren_match_report(codes[0].bytes, codes[1].bytes, tolerated,
                                         repair ? WREN_DECODE_REPAIR : 0u, &report, &error);
  wren_node_free_text(&codes[0]);
  wren_node_free_text(&codes[1]);
  return report_json(env, status, report, &error);
}

/* ---- Licences ---- */

static void set_string(napi_env env, napi_value object, const char* name, const char* text) {
  napi_set_named_property(env, object, name, wren_node_string(env, text));
}

static void set_number(napi_env env, napi_value object, const char* name, double number) {
  napi_value value;
  napi_create_double(env, number, &value);
  napi_set_named_property(env, object, name, value);
}

static napi_value licence_object(napi_env env, const wren_licence* licence) {
  napi_value object, fields;
  napi_create_object(env, &object);
  set_string(env, object, "product", wren_licence_field_text(licence, WREN_LICENCE_PRODUCT));
  set_string(env, object, "licensee", wren_licence_field_text(licence, WREN_LICENCE_LICENSEE));
  set_string(env, object, "issued", wren_licence_field_text(licence, WREN_LICENCE_ISSUED));
  set_string(env, object, "expires", wren_licence_field_text(licence, WREN_LICENCE_EXPIRES));
  set_string(env, object, "code", wren_licence_field_text(licence, WREN_LICENCE_CODE));
  set_string(env, object, "keyId", wren_licence_field_text(licence, WREN_LICENCE_KEY_ID));
  set_number(env, object, "tolerated", wren_licence_tolerated(licence));
  napi_create_object(env, &fields);
  size_t count = wren_licence_extra_count(licence);
  for (size_t i = 0; i < count; i++) {
    const char* name = wren_licence_extra_name(licence, i);
    set_string(env, fields, name, wren_licence_field_named(licence, name));
  }
  napi_set_named_property(env, object, "fields", fields);
  return object;
}

/* checkLicence(text, keyring, product, code, at) → {verdict, reason, licence, differing} */
static napi_value check_licence(napi_env env, napi_callback_info info) {
  napi_value arguments[5];
  wren_node_text texts[4] = {{0}};
  long long at = WREN_NOW;
  if (!wren_node_arguments(env, info, 5, arguments) || !wren_node_read_seconds(env, arguments[4], "at", &at)) {
    return NULL;
  }
  static const char* const names[] = {"licence", "keyring", "product", "code"};
  static const int flags[] = {WREN_TEXT_BYTES, WREN_TEXT_BYTES, WREN_TEXT_OPTIONAL,
                              WREN_TEXT_OPTIONAL | WREN_TEXT_CODE};
  size_t read = 0;
  while (read < 4 && wren_node_read_text(env, arguments[read], names[read], flags[read], &texts[read])) {
    read++;
  }
  napi_value result = NULL;
  if (read == 4) {
    wren_verdict verdict = WREN_LICENCE_NOT_A_LICENCE;
    wren_licence* licence = NULL;
    wren_decode_error error = {0};
    wren_status status = wren_licence_check(texts[0].bytes, texts[1].bytes, texts[2].bytes, texts[3].bytes, at,
                                            &verdict, &licence, &error);
    if (status != WREN_OK) {
      wren_node_throw_status(env, status, &error);
    } else {
      napi_value licence_value;
      napi_create_object(env, &result);
      set_number(env, result, "verdict", verdict);
      set_string(env, result, "reason", verdict == WREN_LICENCE_HOLDS ? "" : error.reason);
      if (licence != NULL) {
        licence_value = licence_object(env, licence);
      } else {
        napi_get_null(env, &licence_value);
      }
      napi_set_named_property(env, result, "licence", licence_value);
      set_number(env, result, "differing", licence != NULL ? wren_licence_differing(licence) : 0);
      wren_licence_free(licence);
    }
  }
  for (size_t i = 0; i < read; i++) {
    wren_node_free_text(&texts[i]);
  }
  return result;
}

/* The vendor's own fields, as two arrays of the same length: names and values. */
typedef struct licence_fields {
  size_t count;
  wren_node_text* names;
  wren_node_text* values;
  const char** name_bytes;
  const char** value_bytes;
} licence_fields;

static void free_fields(licence_fields* fields) {
  for (size_t i = 0; i < fields->count; i++) {
    wren_node_free_text(&fields->names[i]);
    wren_node_free_text(&fields->values[i]);
  }
  free(fields->names);
  free(fields->values);
  free(fields->name_bytes);
  free(fields->value_bytes);
  memset(fields, 0, sizeof *fields);
}

static bool read_fields(napi_env env, napi_value names, napi_value values, licence_fields* fields) {
  memset(fields, 0, sizeof *fields);
  bool names_array = false, values_array = false;
  uint32_t count = 0, value_count = 0;
  napi_is_array(env, names, &names_array);
  napi_is_array(env, values, &values_array);
  if (!names_array || !values_array || napi_get_array_length(env, names, &count) != napi_ok ||
      napi_get_array_length(env, values, &value_count) != napi_ok || count != value_count) {
    wren_node_throw(env, WREN_NODE_INVALID_ARGUMENT, "fields must be names and values of the same count", 0);
    return false;
  }
  if (count == 0) {
    return true;
  }
  fields->names = calloc(count, sizeof *fields->names);
  fields->values = calloc(count, sizeof *fields->values);
  fields->name_bytes = calloc(count, sizeof *fields->name_bytes);
  fields->value_bytes = calloc(count, sizeof *fields->value_bytes);
  if (fields->names == NULL || fields->values == NULL || fields->name_bytes == NULL || fields->value_bytes == NULL) {
    free_fields(fields);
    wren_node_throw_status(env, WREN_ERROR_OUT_OF_MEMORY, NULL);
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    napi_value name, value;
    napi_get_element(env, names, i, &name);
    napi_get_element(env, values, i, &value);
    if (!wren_node_read_text(env, name, "a field's name", 0, &fields->names[i])) {
      free_fields(fields);
      return false;
    }
    fields->count = i + 1;  /* the name is held: free_fields gives it back */
    if (!wren_node_read_text(env, value, "a field's value", 0, &fields->values[i])) {
      free_fields(fields);
      return false;
    }
    fields->name_bytes[i] = fields->names[i].bytes;
    fields->value_bytes[i] = fields->values[i].bytes;
  }
  return true;
}

/* What wren_licence_issue_fields takes besides its buffer. */
typedef struct licence_order {
  const char* secret_key;
  const char* code;
  unsigned flags;
  const char* product;
  const char* licensee;
  const char* expires;
  unsigned tolerated;
  long long issued_at;
  const licence_fields* fields;
} licence_order;

static wren_status fill_licence(const void* context, char* buffer, size_t* size) {
  const licence_order* order = context;
  return wren_licence_issue_fields(order->secret_key, order->code, order->flags, order->product, order->licensee,
                                   order->expires, order->tolerated, order->issued_at, order->fields->name_bytes,
                                   order->fields->value_bytes, order->fields->count, buffer, size);
}

/* A secret key file's text opened with a passphrase, as libwren's unencrypted key file text. */
typedef struct secret_key_lock {
  const char* secret_key;
  const char* passphrase;
  wren_decode_error* error;
} secret_key_lock;

static wren_status fill_opened_key(const void* context, char* buffer, size_t* size) {
  const secret_key_lock* lock = context;
  return wren_secret_key_open(lock->secret_key, lock->passphrase, buffer, size, lock->error);
}

static const char issue_refused[] =
    "no licence was issued: the expiry is not a day (YYYY-MM-DD) on or after the day of issue, a field's name is "
    "outside the rule (lower-case letters, digits and \"-\", a letter first, not a fixed field's name) or given "
    "twice, or the licence would be larger than a reader takes (64 KiB)";

/* issueLicence(secretKey, passphrase, code, flags, product, licensee, expires, tolerated, issuedAt, names,
 * values) → the licence file's text */
static napi_value issue_licence(napi_env env, napi_callback_info info) {
  napi_value arguments[11];
  wren_node_text texts[6] = {{0}};
  licence_order order = {0};
  licence_fields fields = {0};
  if (!wren_node_arguments(env, info, 11, arguments) ||
      !wren_node_read_mask(env, arguments[3], "flags", &order.flags) ||
      !wren_node_read_mask(env, arguments[7], "tolerated", &order.tolerated) ||
      !wren_node_read_seconds(env, arguments[8], "issuedAt", &order.issued_at)) {
    return NULL;
  }
  static const size_t positions[] = {0, 1, 2, 4, 5, 6};
  static const char* const names[] = {"secret key", "passphrase", "code", "product", "licensee", "expires"};
  static const int flags[] = {WREN_TEXT_BYTES | WREN_TEXT_SECRET,
                              WREN_TEXT_OPTIONAL | WREN_TEXT_BYTES | WREN_TEXT_SECRET,
                              WREN_TEXT_CODE, WREN_TEXT_OPTIONAL, WREN_TEXT_OPTIONAL, WREN_TEXT_OPTIONAL};
  size_t read = 0;
  while (read < 6 && wren_node_read_text(env, arguments[positions[read]], names[read], flags[read], &texts[read])) {
    read++;
  }
  napi_value result = NULL;
  if (read == 6 && read_fields(env, arguments[9], arguments[10], &fields)) {
    char* opened = NULL;
    wren_decode_error error = {0};
    wren_status status = WREN_OK;
    if (texts[1].bytes != NULL) {
      secret_key_lock lock = {texts[0].bytes, texts[1].bytes, &error};
      status = buffered(fill_opened_key, &lock, &opened);
    }
    if (status == WREN_OK) {
      order.secret_key = opened != NULL ? opened : texts[0].bytes;
      order.code = texts[2].bytes;
      order.product = texts[3].bytes;
      order.licensee = texts[4].bytes;
      order.expires = texts[5].bytes;
      order.fields = &fields;
      char* licence = NULL;
      status = buffered(fill_licence, &order, &licence);
      if (status == WREN_OK) {
        result = owned_string(env, licence);
      } else if (status == WREN_ERROR_INVALID_ARGUMENT) {
        wren_node_throw(env, WREN_NODE_INVALID_ARGUMENT, issue_refused, 0);
      } else {
        wren_node_throw_status(env, status, NULL);
      }
    } else {
      wren_node_throw_status(env, status, &error);
    }
    if (opened != NULL) {
      wren_node_wipe(opened, strlen(opened));
      free(opened);
    }
    free_fields(&fields);
  }
  for (size_t i = 0; i < read; i++) {
    wren_node_free_text(&texts[i]);
  }
  return result;
}

/* keyPair(passphrase) → {secretKey, publicKey} */
static napi_value key_pair(napi_env env, napi_callback_info info) {
  napi_value argument;
  wren_node_text passphrase;
  if (!wren_node_arguments(env, info, 1, &argument) ||
      !wren_node_read_text(env, argument, "passphrase", WREN_TEXT_OPTIONAL | WREN_TEXT_BYTES | WREN_TEXT_SECRET,
                           &passphrase)) {
    return NULL;
  }
  size_t secret_size = 0, public_size = 0;
  wren_status status = wren_key_pair_encrypted(passphrase.bytes, NULL, &secret_size, NULL, &public_size);
  char* secret = NULL;
  char* public_key = NULL;
  if (status == WREN_ERROR_BUFFER_TOO_SMALL) {
    secret = malloc(secret_size);
    public_key = malloc(public_size);
    status = secret == NULL || public_key == NULL
                 ? WREN_ERROR_OUT_OF_MEMORY
                 : wren_key_pair_encrypted(passphrase.bytes, secret, &secret_size, public_key, &public_size);
  } else if (status == WREN_OK) {
    status = WREN_ERROR_INTERNAL;  /* nothing fits in no room */
  }
  wren_node_free_text(&passphrase);
  napi_value result = NULL;
  if (status == WREN_OK) {
    napi_create_object(env, &result);
    napi_set_named_property(env, result, "secretKey", secret_string(env, secret));
    napi_set_named_property(env, result, "publicKey", owned_string(env, public_key));
    return result;
  }
  if (secret != NULL) {
    wren_node_wipe(secret, secret_size);
  }
  free(secret);
  free(public_key);
  return wren_node_throw_status(env, status, NULL);
}

/* ---- Words for pieces ---- */

static bool read_piece(napi_env env, napi_value value, wren_piece* piece) {
  unsigned number = 0;
  if (!wren_node_read_mask(env, value, "piece", &number)) {
    return false;
  }
  if (number >= WREN_PIECE_COUNT) {
    wren_node_throw(env, WREN_NODE_INVALID_ARGUMENT, "piece is out of range", 0);
    return false;
  }
  *piece = (wren_piece)number;
  return true;
}

typedef struct piece_words {
  wren_piece piece;
  const char* first;
  const char* second;
} piece_words;

static wren_status fill_clear_name(const void* context, char* buffer, size_t* size) {
  const piece_words* words = context;
  return wren_piece_clear_name(words->piece, words->first, buffer, size);
}

static wren_status fill_hint(const void* context, char* buffer, size_t* size) {
  const piece_words* words = context;
  return wren_piece_hint(words->piece, words->first, words->second, buffer, size);
}

/* clearName(piece, text) and changeHint(piece, licensed, current) */
static napi_value piece_words_call(napi_env env, napi_callback_info info, size_t texts, fill_function fill) {
  napi_value arguments[3];
  wren_node_text first = {0}, second = {0};
  piece_words words = {0};
  if (!wren_node_arguments(env, info, 1 + texts, arguments) || !read_piece(env, arguments[0], &words.piece) ||
      !wren_node_read_text(env, arguments[1], texts == 1 ? "text" : "licensed", 0, &first)) {
    return NULL;
  }
  if (texts == 2 && !wren_node_read_text(env, arguments[2], "current", 0, &second)) {
    wren_node_free_text(&first);
    return NULL;
  }
  words.first = first.bytes;
  words.second = second.bytes;
  char* text = NULL;
  wren_status status = buffered(fill, &words, &text);
  wren_node_free_text(&first);
  wren_node_free_text(&second);
  return status == WREN_OK ? owned_string(env, text) : wren_node_throw_status(env, status, NULL);
}

static napi_value clear_name(napi_env env, napi_callback_info info) {
  return piece_words_call(env, info, 1, fill_clear_name);
}

static napi_value change_hint(napi_env env, napi_callback_info info) {
  return piece_words_call(env, info, 2, fill_hint);
}

/* ---- The library ---- */

static napi_value version(napi_env env, napi_callback_info info) {
  (void)info;
  return wren_node_string(env, wren_version());
}

static napi_value pieces(napi_env env, napi_callback_info info) {
  (void)info;
  napi_value names;
  napi_create_array_with_length(env, WREN_PIECE_COUNT, &names);
  for (unsigned i = 0; i < WREN_PIECE_COUNT; i++) {
    napi_set_element(env, names, i, wren_node_string(env, wren_piece_name((wren_piece)i)));
  }
  return names;
}

NAPI_MODULE_INIT(/* napi_env env, napi_value exports */) {
  const napi_property_descriptor functions[] = {
      {"setErrorFactory", NULL, wren_node_set_error_factory, NULL, NULL, NULL, napi_default, NULL},
      {"version", NULL, version, NULL, NULL, NULL, napi_default, NULL},
      {"pieces", NULL, pieces, NULL, NULL, NULL, napi_default, NULL},
      {"machineCode", NULL, machine_code, NULL, NULL, NULL, napi_default, NULL},
      {"machineCodeAsync", NULL, machine_code_async, NULL, NULL, NULL, napi_default, NULL},
      {"machineReport", NULL, machine_report, NULL, NULL, NULL, napi_default, NULL},
      {"decode", NULL, decode, NULL, NULL, NULL, napi_default, NULL},
      {"compare", NULL, compare, NULL, NULL, NULL, napi_default, NULL},
      {"match", NULL, match, NULL, NULL, NULL, napi_default, NULL},
      {"checkLicence", NULL, check_licence, NULL, NULL, NULL, napi_default, NULL},
      {"issueLicence", NULL, issue_licence, NULL, NULL, NULL, napi_default, NULL},
      {"keyPair", NULL, key_pair, NULL, NULL, NULL, napi_default, NULL},
      {"clearName", NULL, clear_name, NULL, NULL, NULL, napi_default, NULL},
      {"changeHint", NULL, change_hint, NULL, NULL, NULL, napi_default, NULL},
  };
  if (napi_define_properties(env, exports, sizeof functions / sizeof functions[0], functions) != napi_ok) {
    return NULL;
  }
  return exports;
}
