#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "identity/text.h"

namespace wren {

// A drive may put any character but the zero byte into its serial, and with it into a code: a line feed, an
// escape, a bidirectional override. Shown as text, a code writes each character a terminal would act on or hide
// in a form it shows: \xHH up to U+00FF, \u{HHHH} above, with upper-case hexadecimal digits; and a backslash that
// such a form could be read into as \x5C. Read back, a code in that form is the code itself; and only those forms
// read back, so that a serial holding printable text such as "\x41" means itself in a raw code too. The one text
// read two ways: a raw code whose serial literally holds the form of a character the writer escapes ("\x1B"
// as four printable characters) reads as the code with that character.

// True for the characters written in escaped form: C0 and C1 controls, DEL, the line and paragraph separators,
// the bidirectional controls and the other characters that show nothing (U+00AD, U+200B-U+200F, U+2060-U+206F,
// U+FEFF, ...).
bool ShownEscaped(char32_t c);

// Valid UTF-8 text as a terminal should show it.
std::string EscapedForTerminal(std::string_view utf8);

// A code as pasted, with every escaped form read back into its character. `origins[i]` is the position in the
// pasted text of the first character that gave character i, so that a fault can be shown where the reader sees
// it; origins.back() is one past the pasted text.
struct UnescapedCode {
  CString text;
  std::vector<std::size_t> origins;
};

UnescapedCode UnescapeCode(const CString& pasted);

}  // namespace wren
