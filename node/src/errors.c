#include "errors.h"

#include <stdlib.h>
#include <string.h>

/* Per Node environment (the main thread and each worker): the reference to the factory of index.js. */
typedef struct error_factory {
  napi_ref make;
} error_factory;

static void free_factory(napi_env env, void* data, void* hint) {
  (void)hint;
  error_factory* factory = data;
  if (factory->make != NULL) {
    napi_delete_reference(env, factory->make);
  }
  free(factory);
}

const char* wren_node_error_kind(wren_status status) {
  switch (status) {
    case WREN_ERROR_NOT_A_CODE:
    case WREN_ERROR_NOT_UTF8:
      return WREN_NODE_NOT_A_CODE;
    case WREN_ERROR_NOT_A_KEY:
      return WREN_NODE_NOT_A_KEY;
    case WREN_ERROR_INVALID_ARGUMENT:
      return WREN_NODE_INVALID_ARGUMENT;
    case WREN_ERROR_OUT_OF_MEMORY:
      return WREN_NODE_OUT_OF_MEMORY;
    default:
      return WREN_NODE_LIBRARY_FAULT;
  }
}

napi_value wren_node_error(napi_env env, const char* kind, const char* reason, size_t position) {
  napi_value kind_value, reason_value, position_value, error = NULL;
  napi_create_string_utf8(env, kind, NAPI_AUTO_LENGTH, &kind_value);
  napi_create_string_utf8(env, reason, NAPI_AUTO_LENGTH, &reason_value);
  napi_create_double(env, (double)position, &position_value);
  error_factory* factory = NULL;
  napi_value make = NULL;
  if (napi_get_instance_data(env, (void**)&factory) == napi_ok && factory != NULL &&
      napi_get_reference_value(env, factory->make, &make) == napi_ok && make != NULL) {
    napi_value arguments[] = {kind_value, reason_value, position_value};
    napi_value global;
    napi_get_global(env, &global);
    if (napi_call_function(env, global, make, 3, arguments, &error) == napi_ok) {
      return error;
    }
  }
  /* Without index.js (the addon loaded by hand): a plain Error with the kind as its code. */
  napi_create_error(env, kind_value, reason_value, &error);
  return error;
}

napi_value wren_node_throw(napi_env env, const char* kind, const char* reason, size_t position) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) {
    napi_throw(env, wren_node_error(env, kind, reason, position));
  }
  return NULL;
}

napi_value wren_node_throw_status(napi_env env, wren_status status, const wren_decode_error* error) {
  const char* reason = error != NULL && error->reason[0] != '\0' ? error->reason : wren_status_message(status);
  return wren_node_throw(env, wren_node_error_kind(status), reason, error != NULL ? error->position : 0);
}

napi_value wren_node_set_error_factory(napi_env env, napi_callback_info info) {
  size_t count = 1;
  napi_value make;
  napi_valuetype type;
  if (napi_get_cb_info(env, info, &count, &make, NULL, NULL) != napi_ok || count != 1 ||
      napi_typeof(env, make, &type) != napi_ok || type != napi_function) {
    return wren_node_throw(env, WREN_NODE_INVALID_ARGUMENT, "the error factory must be a function", 0);
  }
  error_factory* factory = calloc(1, sizeof *factory);
  if (factory == NULL) {
    return wren_node_throw(env, WREN_NODE_OUT_OF_MEMORY, wren_status_message(WREN_ERROR_OUT_OF_MEMORY), 0);
  }
  if (napi_create_reference(env, make, 1, &factory->make) != napi_ok ||
      napi_set_instance_data(env, factory, free_factory, NULL) != napi_ok) {
    free_factory(env, factory, NULL);
    return wren_node_throw(env, WREN_NODE_LIBRARY_FAULT, "the error factory could not be kept", 0);
  }
  return NULL;
}
