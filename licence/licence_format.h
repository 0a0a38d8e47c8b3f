#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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
// Format 1 holds the fields below; format 2 adds fields of the vendor's own and those a later release adds. A
// licence is written in format 1 while it has no such field, so that every reader since 1.1 takes it.
inline constexpr std::string_view kLicenceFormat = "1";
inline constexpr std::string_view kLicenceFormatWithExtraFields = "2";

// A field beyond the fixed ones: a name of lower-case letters, digits and "-" (a letter first, at most 40), and any
// text. Signed like every field, shown and read by name, and ignored by the verdict, unless the licence names it
// among the fields a reader must understand: a reader that does not know such a field refuses the licence.
struct ExtraField {
  std::string name;
  std::string value;
  friend bool operator==(const ExtraField&, const ExtraField&) = default;
};
inline constexpr std::size_t kLongestFieldName = 40;

// Why `name` cannot name an extra field (a fixed field's name, an empty or overlong one, a character outside the
// rule), or nothing.
std::optional<std::string> WhyNotAnExtraFieldName(std::string_view name);

// What the vendor signs.
struct LicenceFields {
  std::string product;              // may be empty: a licence for any product
  std::string licensee;             // may be empty
  CivilDate issued;
  std::optional<CivilDate> expires;  // the last day (UTC) on which it holds; none: it never expires
  PieceFlags tolerated{};           // pieces that may differ, as wren-code --match --tolerate
  std::string code;                 // the machine code, exactly as Wren composed it (UTF-8)
  std::string key_id;               // 16 lower-case hexadecimal digits naming the signing key
  std::vector<ExtraField> extra;    // by name, each name once
  std::vector<std::string> must_understand;  // names of fields a reader must know to check the licence
  bool format_2 = false;  // written in format 2 even without such fields (as a licence read may have been)
};

// The fields a licence file writes, by their names in the file, in its order, with their texts (a field a licence
// leaves out has none): the one list that writing, signing, showing and the C interface's access by name share.
std::vector<std::pair<std::string, std::optional<std::string>>> FieldTexts(const LicenceFields& fields);

struct Licence {
  LicenceFields fields;
  std::string signature;                  // base64, as written
  std::vector<std::string> read_through;  // what mail or an editor did to the file, undone to read it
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
