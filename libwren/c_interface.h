#pragma once
// What the C interface's files share: the error record, the buffer rule, and the guard that keeps every exception
// on this side of C.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "identity/pieces.h"
#include "libwren/wren.h"

namespace wren::c_interface {

inline void Describe(wren_decode_error* error, std::size_t position, const std::string& reason) {
  if (error == nullptr) {
    return;
  }
  error->position = position;
  std::size_t length = std::min(reason.size(), sizeof error->reason - 1);
  // Cut short, a reason ends before a character rather than inside one: it stays UTF-8.
  while (length < reason.size() && length > 0 && (static_cast<unsigned char>(reason[length]) & 0xC0) == 0x80) {
    --length;
  }
  std::memcpy(error->reason, reason.data(), length);
  error->reason[length] = '\0';
}

// The buffer rule of wren.h: `*size` becomes what `text` needs; the text is written only when it fits.
inline wren_status CopyOut(const std::string& text, char* buffer, std::size_t* size) {
  const std::size_t capacity = *size;
  *size = text.size() + 1;
  if (buffer == nullptr || capacity < text.size() + 1) {
    return WREN_ERROR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return WREN_OK;
}

// A piece mask of wren.h and the flags it stands for, by piece number.
inline unsigned MaskOf(const PieceFlags& flags) {
  unsigned mask = 0;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    mask |= flags[i] ? WREN_PIECE_BIT(i) : 0u;
  }
  return mask;
}

inline PieceFlags FlagsOfMask(unsigned mask) {
  PieceFlags flags{};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    flags[i] = (mask & WREN_PIECE_BIT(i)) != 0;
  }
  return flags;
}

// Runs `body`, turning any exception into a status: no exception crosses into C.
template <typename Body>
wren_status Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return WREN_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return WREN_ERROR_INTERNAL;
  }
}

}  // namespace wren::c_interface
