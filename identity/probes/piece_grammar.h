#pragma once

#include <algorithm>
#include <string>

#include "identity/text.h"

namespace wren {

// The small rules the pieces' texts are written in, shared by the probes that check them.

constexpr bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
constexpr bool IsLowerHexDigit(wchar_t c) { return IsDecimalDigit(c) || (c >= L'a' && c <= L'f'); }

// A decimal number as "%d" writes it (no sign, no leading zero) within [0, max]; max has at most three digits.
inline bool IsPlainDecimal(const CString& text, int max) {
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), IsDecimalDigit)) {
    return false;
  }
  if (text.size() > 1 && text[0] == L'0') {
    return false;
  }
  return std::stoi(std::wstring(text)) <= max;
}

}  // namespace wren
