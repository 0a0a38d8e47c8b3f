#include "identity/code_escapes.h"

#include <algorithm>
#include <optional>

namespace wren {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The escaped form of the text at `text[at]` (a backslash), if one begins there: its character and its length.
struct EscapedForm {
  char32_t character;
  std::size_t length;
};

template <typename Text>
std::optional<EscapedForm> EscapedFormAt(const Text& text, std::size_t at) {
  // Every character of a form is ASCII, so the text may be wide or UTF-8 bytes alike.
  const auto code = [&text](std::size_t i) { return static_cast<char32_t>(text[i]) & 0x1FFFFF; };
  if (at + 1 >= text.size() || code(at) != '\\') {
    return std::nullopt;
  }
  if (code(at + 1) == 'x' && at + 3 < text.size()) {
    const std::optional<unsigned> high = HexDigitValue(code(at + 2));
    const std::optional<unsigned> low = HexDigitValue(code(at + 3));
    if (high && low) {
      return EscapedForm{static_cast<char32_t>(*high * 16 + *low), 4};
    }
    return std::nullopt;
  }
  if (code(at + 1) == 'u' && at + 2 < text.size() && code(at + 2) == '{') {
    char32_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 3; i < text.size() && digits <= 6; ++i, ++digits) {
      if (code(i) == '}') {
        if (digits == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
          return std::nullopt;
        }
        return EscapedForm{value, digits + 4};
      }
      const std::optional<unsigned> digit = HexDigitValue(code(i));
      if (!digit) {
        return std::nullopt;
      }
      value = value * 16 + *digit;
    }
  }
  return std::nullopt;
}

void AppendEscape(std::string& out, char32_t c) {
  if (c <= 0xFF) {
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
    return;
  }
  std::string digits;
  for (char32_t rest = c; rest != 0; rest >>= 4) {
    digits.insert(digits.begin(), kHexDigits[rest & 0xF]);
  }
  out += "\\u{" + std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits + "}";
}

}  // namespace

bool ShownEscaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
         c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

std::string EscapedForTerminal(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [c, length] = Utf8SequenceAt(utf8, i).value_or(std::make_pair(U'\uFFFD', std::size_t{1}));
    // A backslash needs a form of its own only where the text after it would read as one.
    if (ShownEscaped(c) || (c == '\\' && EscapedFormAt(utf8, i))) {
      AppendEscape(out, c);
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  return out;
}

UnescapedCode UnescapeCode(const CString& pasted) {
  UnescapedCode code;
  for (std::size_t i = 0; i < pasted.size();) {
    const std::optional<EscapedForm> form = EscapedFormAt(pasted, i);
    if (!form) {
      code.text.push_back(pasted[i]);
      code.origins.push_back(i);
      ++i;
      continue;
    }
    char32_t c = form->character;
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      c -= 0x10000;
      code.text.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      code.origins.push_back(i);
      c = 0xDC00 + (c & 0x3FF);
    }
    code.text.push_back(static_cast<wchar_t>(c));
    code.origins.push_back(i);
    i += form->length;
  }
  code.origins.push_back(pasted.size());
  return code;
}

}  // namespace wren
