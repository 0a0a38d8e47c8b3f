/* Errors of the addon: every failure becomes a WrenError of index.js (NotACode, NotAKey, InvalidArgument...),
 * made by the function index.js hands over at load time, so that the classes are JavaScript's own. */
#ifndef WREN_NODE_ERRORS_H
#define WREN_NODE_ERRORS_H

#include <stddef.h>

#include <node_api.h>

#include "wren.h"

/* The kinds of error, by the name of their class in index.js. */
#define WREN_NODE_NOT_A_CODE "NotACode"
#define WREN_NODE_NOT_A_KEY "NotAKey"
#define WREN_NODE_INVALID_ARGUMENT "InvalidArgument"
#define WREN_NODE_OUT_OF_MEMORY "OutOfMemory"
#define WREN_NODE_LIBRARY_FAULT "LibraryFault"

/* The class name for a libwren status. */
const char* wren_node_error_kind(wren_status status);

/* A new error of `kind` with `reason` and, for NotACode, the character at fault (0: the whole text). */
napi_value wren_node_error(napi_env env, const char* kind, const char* reason, size_t position);

/* Throws an error of `kind`; returns NULL, for a function to return. */
napi_value wren_node_throw(napi_env env, const char* kind, const char* reason, size_t position);

/* Throws the error of a libwren status: `error`'s reason when it has one (it may be NULL), else the status's
 * sentence. Returns NULL. */
napi_value wren_node_throw_status(napi_env env, wren_status status, const wren_decode_error* error);

/* Stores the function of index.js that makes errors: (kind, reason, position) => WrenError. */
napi_value wren_node_set_error_factory(napi_env env, napi_callback_info info);

#endif
