#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wren {

// Every text of the system is a wide string value: assignment replaces the whole content, + gives a new text.
using CString = std::wstring;

// A wide text in which each byte becomes the character of the same value. Every 8-bit literal of the system is
// plain ASCII, so this is the conversion of literals on every platform (and of all 8-bit text on Linux).
CString FromAscii(std::string_view ascii);

// UTF-8 form of a wide text, for printing and JSON. wchar_t is UTF-32 on Linux and UTF-16 on Windows; both are
// handled. Characters that cannot be encoded (lone surrogates, values past U+10FFFF) become U+FFFD.
std::string ToUtf8(const CString& text);

// Appends the UTF-8 of one code point; a value that is no character (a surrogate, past U+10FFFF) becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

// The wide text of UTF-8 input (a pasted code, a command-line argument); nothing when the bytes are not valid
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::optional<CString> FromUtf8(std::string_view utf8);

// The code point of the valid UTF-8 sequence that begins at byte `at`, and its length in bytes; nothing where no
// valid sequence begins there (overlong forms, surrogates and values past U+10FFFF included).
std::optional<std::pair<char32_t, std::size_t>> Utf8SequenceAt(std::string_view utf8, std::size_t at);

// `bytes` with every byte that begins no valid UTF-8 sequence replaced by U+FFFD: 8-bit text from the system (a
// locale name in a reason) made fit for an interface that promises UTF-8.
std::string ValidUtf8(std::string_view bytes);

// Where UTF-8 input stops being valid: the offset of the first byte that does not begin a valid sequence (or of a
// sequence cut short at the end); nothing for valid input.
std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view utf8);

// Where a wide text stops being text: the character (code point, counted from 0) at which an unpaired surrogate
// stands, or, where wchar_t holds whole code points, a value that is no character; nothing for valid text.
// Windows hands command-line arguments over as UTF-16, which may hold an unpaired surrogate.
std::optional<std::size_t> FirstInvalidCharacter(const CString& text);

// The number of characters (code points) in the first `units` wide characters of `text`: a surrogate pair of
// UTF-16 counts once, so that a position means the same on Windows as on Linux.
std::size_t CharactersIn(const CString& text, std::size_t units);

// CharactersIn(text, units) for every `units` from 0 to text.size(), in one pass: for a text that names many of
// its positions, whose counting from the start each time would take time quadratic in the text.
std::vector<std::size_t> CharacterCounts(const CString& text);

// The value of a hexadecimal digit, either case; nothing for any other character.
std::optional<unsigned> HexDigitValue(char32_t c);

}  // namespace wren
