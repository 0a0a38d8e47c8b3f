/*
 * Converts between 8-bit, UTF-8 and wide text, and checks and counts the characters of wide text.
 * Utf8SequenceAt holds the strict decoding rules: FromUtf8 and FirstInvalidUtf8Byte reach it
 * through DecodeUtf8 and stop at the first bad byte, while ValidUtf8 calls it directly and steps
 * past bad bytes. AppendUtf8 is the encoder behind ToUtf8. Where wchar_t has 16 bits, a code point
 * past U+FFFF takes two units, and the counting functions use EndsAPair to count those once.
 */
#include "identity/text.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace wren {

CString FromAscii(std::string_view ascii) {
  CString text;
  text.reserve(ascii.size());
  for (const char byte : ascii) {
    // Through unsigned char first: where char is signed, byte 0xE9 would otherwise be negative and
    // widen to something other than 0x00E9.
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  }
  return text;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    // Replaced before the length is chosen, so U+FFFD itself takes the three-byte form EF BF BD.
    code = 0xFFFD;
  }
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // U+20AC, for instance: 0x20AC >> 12 is 2, the middle six bits are 0x02 and the last six 0x2C,
    // giving E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string ToUtf8(const CString& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      code &= 0xFFFF;
      const bool high = code >= 0xD800 && code <= 0xDBFF;
      if (high && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of i keeps
          // the low half from being encoded again.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // A surrogate without its partner arrives here unjoined and leaves as U+FFFD.
    AppendUtf8(out, code);
  }
  return out;
}

std::optional<std::pair<char32_t, std::size_t>> Utf8SequenceAt(std::string_view utf8, std::size_t at) {
  // `at` must lie inside the text: it is read unchecked, and the loops here that call this ensure
  // it.
  const auto lead = static_cast<unsigned char>(utf8[at]);
  std::size_t extra = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    return std::make_pair(static_cast<char32_t>(lead), std::size_t{1});
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (at + k >= utf8.size()) {
      return std::nullopt;
    }
    const auto next = static_cast<unsigned char>(utf8[at + k]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
  // reach.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::make_pair(code, extra + 1);
}

namespace {

// Decodes `utf8` into `text`; returns the offset of the first byte of an invalid sequence, or nothing.
std::optional<std::size_t> DecodeUtf8(std::string_view utf8, CString& text) {
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<std::pair<char32_t, std::size_t>> sequence = Utf8SequenceAt(utf8, i);
    if (!sequence) {
      return i;
    }
    char32_t code = sequence->first;
    if constexpr (sizeof(wchar_t) == 2) {
      if (code >= 0x10000) {
        code -= 0x10000;
        text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        i += sequence->second;
        continue;
      }
    }
    text.push_back(static_cast<wchar_t>(code));
    i += sequence->second;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CString> FromUtf8(std::string_view utf8) {
  CString text;
  // An offset means failure, and offset 0 counts too because the optional is tested, not its
  // value.
  if (DecodeUtf8(utf8, text)) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view utf8) {
  CString text;
  return DecodeUtf8(utf8, text);
}

std::string ValidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::optional<std::pair<char32_t, std::size_t>> sequence = Utf8SequenceAt(bytes, i)) {
      text.append(bytes.substr(i, sequence->second));
      i += sequence->second;
    } else {
      text += "\xEF\xBF\xBD";
      // One byte at a time, so a valid sequence right after the damage is still found: E2 82 41
      // becomes two U+FFFD and "A".
      ++i;
    }
  }
  return text;
}

std::optional<unsigned> HexDigitValue(char32_t c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned>(c - 'A' + 10);
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  return std::nullopt;
}

namespace {

// Unsigned, so a negative 32-bit wchar_t becomes a value past 0x10FFFF, which
// FirstInvalidCharacter rejects.
std::uint32_t UnitValue(wchar_t unit) { return static_cast<std::make_unsigned_t<wchar_t>>(unit); }
bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// True where `text[i]` is the second half of a UTF-16 surrogate pair.
bool EndsAPair(const CString& text, std::size_t i) {
  return sizeof(wchar_t) == 2 && i > 0 && IsLowSurrogate(UnitValue(text[i])) &&
         IsHighSurrogate(UnitValue(text[i - 1]));
}

}  // namespace

std::optional<std::size_t> FirstInvalidCharacter(const CString& text) {
  std::size_t character = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (EndsAPair(text, i)) {
      continue;
    }
    const std::uint32_t unit = UnitValue(text[i]);
    const bool opens_pair = sizeof(wchar_t) == 2 && IsHighSurrogate(unit) && i + 1 < text.size() &&
                            IsLowSurrogate(UnitValue(text[i + 1]));
    if (!opens_pair && (IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit > 0x10FFFF)) {
      return character;
    }
    ++character;
  }
  return std::nullopt;
}

std::size_t CharactersIn(const CString& text, std::size_t units) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < units; ++i) {
    // Units past the end count one each, and a range that stops between the halves of a pair
    // counts the whole pair.
    if (i >= text.size() || !EndsAPair(text, i)) {
      ++characters;
    }
  }
  return characters;
}

std::vector<std::size_t> CharacterCounts(const CString& text) {
  std::vector<std::size_t> counts(text.size() + 1, 0);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stored before counting, so the entry excludes the character at i: a pair and then "A" give
    // 0, 1, 1, 2.
    counts[i] = characters;
    if (!EndsAPair(text, i)) {
      ++characters;
    }
  }
  counts[text.size()] = characters;
  return counts;
}

}  // namespace wren
