#pragma once

#include <string>

#include "identity/pieces.h"

namespace wren {

// What a piece's text in a decoded code tells a person, beside the text: the time zone's UTC offset, the Windows
// version of an OS code, the locale of a language, why a piece is its default. Empty where the text says it all.
// Each probe knows its own piece; this only asks the right one.
std::string PieceMeaning(Piece piece, const std::string& text);

// The same in a few words, for a table that shows two codes side by side: "UTC+8", "zh_CN", "Windows 7 (6.1)",
// "default". Empty for the hardware pieces, which stand as they are.
std::string PieceClearName(Piece piece, const std::string& text);

}  // namespace wren
