#include "arguments.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "errors.h"

static const char* type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "a boolean";
    case napi_number: return "a number";
    case napi_string: return "a string";
    case napi_symbol: return "a symbol";
    case napi_object: return "an object";
    case napi_function: return "a function";
    case napi_bigint: return "a bigint";
    default: return "a value";
  }
}

static bool refuse(napi_env env, int flags, const char* format, const char* what, const char* detail) {
  char reason[256];
  snprintf(reason, sizeof reason, format, what, detail);
  wren_node_throw(env, (flags & WREN_TEXT_CODE) ? WREN_NODE_NOT_A_CODE : WREN_NODE_INVALID_ARGUMENT, reason, 0);
  return false;
}

static bool refuse_type(napi_env env, napi_valuetype type, const char* what, int flags) {
  const char* expected = (flags & WREN_TEXT_BYTES) ? "a string or a Buffer" : "a string";
  char reason[256];
  snprintf(reason, sizeof reason, "%s must be %s, not %s", what, expected, type_name(type));
  wren_node_throw(env, WREN_NODE_INVALID_ARGUMENT, reason, 0);
  return false;
}

/* The bytes of a Buffer or Uint8Array, or false when `value` is neither. */
static bool byte_view(napi_env env, napi_value value, const char** bytes, size_t* size) {
  bool is_typed = false;
  if (napi_is_typedarray(env, value, &is_typed) != napi_ok || !is_typed) {
    return false;
  }
  napi_typedarray_type type;
  void* data = NULL;
  if (napi_get_typedarray_info(env, value, &type, size, &data, NULL, NULL) != napi_ok || type != napi_uint8_array) {
    return false;
  }
  *bytes = data;
  return true;
}

/* Whether a string is text UTF-8 can carry: Node would write an unpaired surrogate as U+FFFD, another text than
 * the one given, so such a string is refused (as is one too long to be read at all). */
static bool whole_unicode(napi_env env, napi_value value, const char* what, int flags) {
  size_t units = 0;
  if (napi_get_value_string_utf16(env, value, NULL, 0, &units) != napi_ok) {
    return refuse_type(env, napi_undefined, what, flags);
  }
  if (units > WREN_NODE_LONGEST_TEXT) {  /* each unit is at least one byte of UTF-8 */
    return refuse(env, flags, "%s is longer than any text Wren takes (%s)", what, "1 MiB");
  }
  char16_t* text = malloc((units + 1) * sizeof *text);
  if (text == NULL) {
    wren_node_throw(env, WREN_NODE_OUT_OF_MEMORY, wren_status_message(WREN_ERROR_OUT_OF_MEMORY), 0);
    return false;
  }
  napi_get_value_string_utf16(env, value, text, units + 1, &units);
  size_t unpaired = 0;
  for (size_t i = 0; i < units && unpaired == 0; i++) {
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      i++;  /* a pair: one character beyond the Basic Multilingual Plane */
    } else if (text[i] >= 0xD800 && text[i] <= 0xDFFF) {
      unpaired = i + 1;
    }
  }
  if (flags & WREN_TEXT_SECRET) {
    wren_node_wipe(text, units * sizeof *text);
  }
  free(text);
  if (unpaired != 0) {
    char at[32];
    snprintf(at, sizeof at, "%lu", (unsigned long)unpaired);  /* below 1 MiB */
    return refuse(env, flags, "%s holds an unpaired surrogate, which UTF-8 cannot carry, at UTF-16 unit %s", what, at);
  }
  return true;
}

void wren_node_wipe(void* bytes, size_t size) {
  volatile unsigned char* byte = bytes;
  while (size-- > 0) {
    *byte++ = 0;
  }
}

bool wren_node_read_text(napi_env env, napi_value value, const char* what, int flags, wren_node_text* text) {
  text->bytes = NULL;
  text->size = 0;
  text->flags = flags;
  napi_valuetype type = napi_undefined;
  napi_typeof(env, value, &type);
  if ((type == napi_undefined || type == napi_null) && (flags & WREN_TEXT_OPTIONAL)) {
    return true;
  }
  const char* view = NULL;
  size_t size = 0;
  if (type == napi_string) {
    if (!whole_unicode(env, value, what, flags) || napi_get_value_string_utf8(env, value, NULL, 0, &size) != napi_ok) {
      return false;
    }
  } else if (!(type == napi_object && (flags & WREN_TEXT_BYTES) && byte_view(env, value, &view, &size))) {
    return refuse_type(env, type, what, flags);
  }
  if (size > WREN_NODE_LONGEST_TEXT) {
    return refuse(env, flags, "%s is longer than any text Wren takes (%s)", what, "1 MiB");
  }
  text->bytes = malloc(size + 1);
  if (text->bytes == NULL) {
    wren_node_throw(env, WREN_NODE_OUT_OF_MEMORY, wren_status_message(WREN_ERROR_OUT_OF_MEMORY), 0);
    return false;
  }
  if (view != NULL) {
    memcpy(text->bytes, view, size);
    text->bytes[size] = '\0';
  } else {
    napi_get_value_string_utf8(env, value, text->bytes, size + 1, &size);
  }
  text->size = size;
  /* A NUL would end the text there for libwren: what follows it would go unseen. */
  if (memchr(text->bytes, '\0', size) != NULL) {
    char at[32];
    snprintf(at, sizeof at, "%lu", (unsigned long)strlen(text->bytes) + 1);  /* below 1 MiB */
    wren_node_free_text(text);
    return refuse(env, flags, "%s holds a NUL character (U+0000) at byte %s", what, at);
  }
  return true;
}

void wren_node_free_text(wren_node_text* text) {
  if (text->bytes != NULL && (text->flags & WREN_TEXT_SECRET)) {
    wren_node_wipe(text->bytes, text->size);
  }
  free(text->bytes);
  text->bytes = NULL;
  text->size = 0;
}

static bool refuse_number(napi_env env, const char* what, const char* expected) {
  char reason[256];
  snprintf(reason, sizeof reason, "%s must be %s", what, expected);
  wren_node_throw(env, WREN_NODE_INVALID_ARGUMENT, reason, 0);
  return false;
}

bool wren_node_read_flag(napi_env env, napi_value value, const char* what, bool* flag) {
  napi_valuetype type;
  napi_typeof(env, value, &type);
  if (type == napi_undefined) {
    *flag = false;
    return true;
  }
  if (type != napi_boolean || napi_get_value_bool(env, value, flag) != napi_ok) {
    return refuse_number(env, what, "a boolean");
  }
  return true;
}

bool wren_node_read_mask(napi_env env, napi_value value, const char* what, unsigned* mask) {
  napi_valuetype type;
  napi_typeof(env, value, &type);
  double number = -1;
  if (type != napi_number || napi_get_value_double(env, value, &number) != napi_ok || number < 0 ||
      number > 4294967295.0 || number != (double)(unsigned)number) {
    return refuse_number(env, what, "a whole number from 0 to 2^32 - 1");
  }
  *mask = (unsigned)number;
  return true;
}

bool wren_node_read_seconds(napi_env env, napi_value value, const char* what, long long* seconds) {
  napi_valuetype type;
  napi_typeof(env, value, &type);
  double number = 0;
  /* WREN_NOW, or a time from 1970 to the end of 9999 (UTC), as libwren takes. */
  if (type != napi_number || napi_get_value_double(env, value, &number) != napi_ok ||
      !(number == (double)WREN_NOW || (number >= 0 && number <= 253402300799.0)) ||
      number != (double)(long long)number) {
    return refuse_number(env, what, "a whole number of seconds from 1970 to the end of 9999 (UTC)");
  }
  *seconds = (long long)number;
  return true;
}

bool wren_node_arguments(napi_env env, napi_callback_info info, size_t expected, napi_value* arguments) {
  size_t count = expected;
  if (napi_get_cb_info(env, info, &count, arguments, NULL, NULL) != napi_ok) {
    wren_node_throw(env, WREN_NODE_LIBRARY_FAULT, "the arguments could not be read", 0);
    return false;
  }
  napi_value undefined;
  napi_get_undefined(env, &undefined);
  for (size_t i = count; i < expected; i++) {
    arguments[i] = undefined;
  }
  return true;
}

napi_value wren_node_string(napi_env env, const char* text) {
  napi_value value;
  if (text == NULL) {
    napi_get_null(env, &value);
  } else {
    napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &value);
  }
  return value;
}
