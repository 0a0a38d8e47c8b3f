#pragma once

#include <string>

#include "identity/text.h"

namespace wren {

// A character as an error message names it: a printable ASCII character in quotes ("x"), any other by its code
// point and, for the characters a pasted code meets (controls, spaces, invisible and direction marks, dashes),
// its Unicode name: "U+00A0 NO-BREAK SPACE". Others are their code point alone: "U+1F426".
std::string CharacterName(char32_t c);

// The character that starts at `unit` of `text` (a surrogate pair read as one); U+FFFD for a lone surrogate.
char32_t CharacterAt(const CString& text, std::size_t unit);

}  // namespace wren
