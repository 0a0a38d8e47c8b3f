#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "identity/pieces.h"
#include "licence/calendar.h"

namespace wren {

// A licence as a text file: a block of "name: value" lines between "-----BEGIN WREN LICENCE-----" and
// "-----END WREN LICENCE-----", at most 76 characters a line (a longer value goes on in lines that begin with one
// space). A value is UTF-8; a backslash, a character a terminal would act on or hide, and a space at either end of
// a value are written \xHH or \u{HHHH}, so that any machine code, control characters of its serial included,
// survives e-mail and editors exactly. Line ends, white space at the ends of lines, a byte-order mark and text
// around the block do not count: the signature covers the fields, not their layout.

inline constexpr std::string_view kLicenceBegin = "-----BEGIN WREN LICENCE-----";
inline constexpr std::string_view kLicenceEnd = "-----END WREN LICENCE-----";
inline constexpr std::size_t kLicenceLineLimit = 76;
inline constexpr std::size_t kLargestLicence = std::size_t{64} * 1024;
inline constexpr std::string_view kLicenceFormat = "1";

// What the vendor signs.
struct LicenceFields {
  std::string product;              // may be empty: a licence for any product
  std::string licensee;             // may be empty
  CivilDate issued;
  std::optional<CivilDate> expires;  // the last day (UTC) on which it holds; none: it never expires
  PieceFlags tolerated{};           // pieces that may differ, as wren-code --match --tolerate
  std::string code;                 // the machine code, exactly as Wren composed it (UTF-8)
  std::string key_id;               // 16 lower-case hexadecimal digits naming the signing key
};

struct Licence {
  LicenceFields fields;
  std::string signature;  // base64, as written
};

// Why a text is not a licence: the line (counted from 1; 0 for the whole text) and a sentence.
struct LicenceFormatError {
  std::size_t line = 0;
  std::string reason;
};

// The bytes a signature covers: every field in a fixed order, each with its name and length, so that no two
// sets of fields give the same bytes.
std::string SignedBytes(const LicenceFields& fields);

// The licence file for `fields` and a base64 signature, with "\n" line ends.
std::string LicenceText(const LicenceFields& fields, std::string_view signature);

// Reads a licence file, or says why it is none. The code must be a machine code as Wren writes it.
std::variant<Licence, LicenceFormatError> ParseLicence(std::string_view text);

// A value as a licence writes it (escaped) and reads it back; nothing for a value that is no such text.
std::string EscapeLicenceValue(std::string_view utf8);
std::optional<std::string> UnescapeLicenceValue(std::string_view escaped);

// The piece names of a tolerated set, in the table's order, separated by ","; read back with ParsePieceList.
std::string ToleratedText(const PieceFlags& tolerated);

}  // namespace wren
