#include "identity/code_escapes.h"

#include <algorithm>
#include <optional>

namespace wren {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// An escaped form in a text: its character and its length.
struct EscapedForm {
  char32_t character;
  std::size_t length;
};

void AppendEscape(std::string& out, char32_t c);

// The form a backslash followed by the text from `text[at]` would read as, if any; the length counts from `at`.
// Only what the writer produces reads back: \xHH (upper-case digits) of a character it escapes, \u{HHHH} of one
// above U+00FF as it writes it, and \x5C of a backslash where the text after it would read as a form (so the
// writer wrote it). Any other backslash sequence, "\x41" or "\x5C-" in a serial, is the text itself.
template <typename Text>
std::optional<EscapedForm> FormAfterBackslash(const Text& text, std::size_t at) {
  // Every character of a form is ASCII, so the text may be wide or UTF-8 bytes alike.
  const auto code = [&text](std::size_t i) { return static_cast<char32_t>(text[i]) & 0x1FFFFF; };
  std::size_t first_digit = 0;
  std::size_t digits_end = 0;
  std::size_t end = 0;
  if (at + 2 < text.size() && code(at) == 'x') {
    first_digit = at + 1;
    digits_end = end = at + 3;
  } else if (at + 1 < text.size() && code(at) == 'u' && code(at + 1) == '{') {
    first_digit = digits_end = at + 2;
    while (digits_end < text.size() && digits_end - first_digit <= 6 && code(digits_end) != '}') {
      ++digits_end;
    }
    if (digits_end >= text.size() || code(digits_end) != '}') {
      return std::nullopt;
    }
    end = digits_end + 1;
  } else {
    return std::nullopt;
  }
  char32_t value = 0;
  for (std::size_t i = first_digit; i < digits_end; ++i) {
    const std::optional<unsigned> digit = HexDigitValue(code(i));
    if (!digit || value > 0x10FFFF) {
      return std::nullopt;
    }
    value = value * 16 + *digit;
  }
  if (digits_end == first_digit || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  // Exactly as the writer spells it: its choice of \x or \u{}, its digits and their case.
  std::string written;
  AppendEscape(written, value);
  if (written.size() != end - at + 1) {
    return std::nullopt;
  }
  for (std::size_t i = at; i < end; ++i) {
    if (code(i) != static_cast<unsigned char>(written[i - at + 1])) {
      return std::nullopt;
    }
  }
  // A backslash is written escaped only where the text after it would read as a form.
  const bool written_escaped = value == '\\' ? FormAfterBackslash(text, end).has_value() : ShownEscaped(value);
  if (!written_escaped) {
    return std::nullopt;
  }
  return EscapedForm{value, end - at};
}

// The escaped form that begins at `text[at]`, if one does: its character and its whole length.
template <typename Text>
std::optional<EscapedForm> EscapedFormAt(const Text& text, std::size_t at) {
  if (at >= text.size() || (static_cast<char32_t>(text[at]) & 0x1FFFFF) != '\\') {
    return std::nullopt;
  }
  std::optional<EscapedForm> form = FormAfterBackslash(text, at + 1);
  if (form) {
    form->length += 1;
  }
  return form;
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
