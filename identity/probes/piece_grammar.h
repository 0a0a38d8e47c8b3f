#pragma once

#include <algorithm>
#include <string>

#include "identity/ascii.h"
#include "identity/text.h"

namespace wren {

// The small rules the pieces' texts are written in, shared by the probes that check them.

// A decimal number as "%d" writes it (no sign, no leading zero) within [0, max]; max has at most three digits.
inline bool IsPlainDecimal(const CString& text, int max) {
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), IsAsciiDigit)) {
    return false;
  }
  if (text.size() > 1 && text[0] == L'0') {
    return false;
  }
  return std::stoi(std::wstring(text)) <= max;
}

}  // namespace wren
