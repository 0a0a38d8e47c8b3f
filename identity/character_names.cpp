/*
 * Puts a character of a text into words for a message. One function picks the code point out of a
 * wide text, joining surrogate pairs, and the other spells that code point, with a name where the
 * table has one. The lookup is a binary search, so it relies on the table's order, which is
 * checked at compile time. Neither function keeps state between calls.
 */
#include "identity/character_names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <type_traits>

namespace wren {
namespace {

struct NamedCharacter {
  char32_t code;
  // Views a string literal, so an entry owns nothing and the table can be constexpr.
  std::string_view name;
};

// Unicode's names (for the controls, their usual aliases), sorted by code point. Only the characters a code
// picks up on its way through mail, chat and word processors, where a name tells the reader what happened; a
// full name table would be most of a megabyte in every program.
constexpr std::array<NamedCharacter, 55> kNames{{
    {0x00, "NULL"},
    {0x09, "CHARACTER TABULATION"},
    {0x0A, "LINE FEED"},
    {0x0B, "LINE TABULATION"},
    {0x0C, "FORM FEED"},
    {0x0D, "CARRIAGE RETURN"},
    {0x1B, "ESCAPE"},
    {0x20, "SPACE"},
    {0x22, "QUOTATION MARK"},
    {0x7F, "DELETE"},
    {0x85, "NEXT LINE"},
    {0xA0, "NO-BREAK SPACE"},
    {0xAD, "SOFT HYPHEN"},
    {0x034F, "COMBINING GRAPHEME JOINER"},
    {0x061C, "ARABIC LETTER MARK"},
    {0x1680, "OGHAM SPACE MARK"},
    {0x180E, "MONGOLIAN VOWEL SEPARATOR"},
    {0x2000, "EN QUAD"},
    {0x2001, "EM QUAD"},
    {0x2002, "EN SPACE"},
    {0x2003, "EM SPACE"},
    {0x2004, "THREE-PER-EM SPACE"},
    {0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, "SIX-PER-EM SPACE"},
    {0x2007, "FIGURE SPACE"},
    {0x2008, "PUNCTUATION SPACE"},
    {0x2009, "THIN SPACE"},
    {0x200A, "HAIR SPACE"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, "ZERO WIDTH JOINER"},
    {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2010, "HYPHEN"},
    {0x2011, "NON-BREAKING HYPHEN"},
    {0x2012, "FIGURE DASH"},
    {0x2013, "EN DASH"},
    {0x2014, "EM DASH"},
    {0x2015, "HORIZONTAL BAR"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x2060, "WORD JOINER"},
    {0x2212, "MINUS SIGN"},
    {0x3000, "IDEOGRAPHIC SPACE"},
    {0xFE63, "SMALL HYPHEN-MINUS"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFF0D, "FULLWIDTH HYPHEN-MINUS"},
    {0xFFFD, "REPLACEMENT CHARACTER"},
}};

constexpr bool SortedByCodePoint() {
  for (std::size_t i = 1; i < kNames.size(); ++i) {
    // Equal neighbours fail too: the search stops at the first of them, so a second entry for a
    // code point would never be found.
    if (kNames[i - 1].code >= kNames[i].code) {
      return false;
    }
  }
  return true;
}
static_assert(SortedByCodePoint(), "the names are sorted by code point, for the binary search");

}  // namespace

std::string CharacterName(char32_t c) {
  const auto* named = std::lower_bound(kNames.begin(), kNames.end(), c,
                                       [](const NamedCharacter& entry, char32_t code) { return entry.code < code; });
  // The search gives the first entry not below c, which may be a different character: 0x21 lands
  // on 0x22. The end is tested first because nothing may be read there.
  const bool has_name = named != kNames.end() && named->code == c;
  // A named character skips the quoted form, so a quotation mark comes out as "U+0022 QUOTATION
  // MARK" and not as three quotes in a row.
  if (c > 0x20 && c < 0x7F && !has_name) {
    return std::string("\"") + static_cast<char>(c) + '"';
  }
  std::array<char, 16> number{};
  // At least four digits, more when needed: 0x9 gives "U+0009", 0x1F426 gives "U+1F426". Even
  // eight digits fit the 16 characters with the closing zero.
  std::snprintf(number.data(), number.size(), "U+%04X", static_cast<unsigned>(c));
  std::string name = number.data();
  if (has_name) {
    name += ' ';
    name += named->name;
  }
  return name;
}

// `unit` must lie inside the text, as it is read unchecked.
char32_t CharacterAt(const CString& text, std::size_t unit) {
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character, which clang-tidy 14 takes for a char
  const auto at = [&text](std::size_t i) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i])); };
  const char32_t first = at(unit);
  if (first < 0xD800 || first > 0xDFFF) {
    return first;
  }
  // The bound is tested before the next unit is read, so a high surrogate at the very end falls
  // through to U+FFFD.
  if (first <= 0xDBFF && unit + 1 < text.size()) {
    const char32_t second = at(unit + 1);
    if (second >= 0xDC00 && second <= 0xDFFF) {
      // Each half carries ten bits: D83D DC26 gives 0x10000 + 0xF400 + 0x26 = 0x1F426.
      return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
  }
  return 0xFFFD;
}

}  // namespace wren
