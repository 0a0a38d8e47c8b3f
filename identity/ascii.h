#pragma once

namespace wren {

// ASCII's own classes of characters, for any character type (char, wchar_t, char32_t): the rules of the texts
// Wren reads (codes, locale names, zone rules, kernel names) are ASCII's, never the C library's, whose answers
// follow the locale. Objects rather than functions, so that they pass to an algorithm as they are.
inline constexpr auto IsAsciiDigit = [](auto c) { return c >= '0' && c <= '9'; };
inline constexpr auto IsAsciiLower = [](auto c) { return c >= 'a' && c <= 'z'; };
inline constexpr auto IsAsciiUpper = [](auto c) { return c >= 'A' && c <= 'Z'; };
inline constexpr auto IsAsciiLetter = [](auto c) { return IsAsciiLower(c) || IsAsciiUpper(c); };
inline constexpr auto IsAsciiLowerHexDigit = [](auto c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f'); };
inline constexpr auto IsAsciiUpperHexDigit = [](auto c) { return IsAsciiDigit(c) || (c >= 'A' && c <= 'F'); };
// A space or a tab: what separates words on a line.
inline constexpr auto IsAsciiBlank = [](auto c) { return c == ' ' || c == '\t'; };
// White space as ASCII has it: a space, a tab, a line feed, a vertical tab, a form feed, a carriage return.
inline constexpr auto IsAsciiSpace = [](auto c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
inline constexpr auto AsciiLower = [](auto c) { return IsAsciiUpper(c) ? static_cast<decltype(c)>(c - 'A' + 'a') : c; };
inline constexpr auto AsciiUpper = [](auto c) { return IsAsciiLower(c) ? static_cast<decltype(c)>(c - 'a' + 'A') : c; };

}  // namespace wren
