/*
 * Writes a licence as escaped, folded "name: value" lines between two marker lines, reads such
 * text back, and forms the bytes that its signature covers. FieldTexts gives one ordered list of
 * names and clear values, from which both SignedBytes and LicenceText work, so the file and the
 * signed bytes cannot disagree about the fields. ParseLicence goes the other way: it gathers the
 * folded values, unescapes them, settles the format and then checks field by field, stopping at
 * the first error. It checks only the form of the signature; whether it holds is for CheckLicence
 * to ask, which rebuilds the signed bytes from the parsed fields.
 */
#include "licence/licence_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include "identity/ascii.h"
#include "identity/code_escapes.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_list.h"
#include "identity/text.h"
#include "licence/licence_mail.h"

namespace wren {
namespace {

// The fields of a licence file, in the order LicenceText writes them. Required fields must be there;
// expires and tolerate may be left out.
struct FieldName {
  std::string_view name;
  bool required;
};
constexpr std::array<FieldName, 9> kFieldNames{{
    {"format", true},
    {"product", true},
    {"licensee", true},
    {"issued", true},
    {"expires", false},
    {"tolerate", false},
    {"code", true},
    {"key-id", true},
    {"signature", true},
}};

// Not among kFieldNames, so ParseLicence meets it as an unknown name: format 1 refuses it, and
// format 2 handles it apart from the extra fields.
constexpr std::string_view kMustUnderstand = "must-understand";

bool IsKnownField(std::string_view name) {
  return std::any_of(kFieldNames.begin(), kFieldNames.end(), [name](const FieldName& f) { return f.name == name; });
}

// The format a licence with these fields is written in.
std::string_view FormatOf(const LicenceFields& fields) {
  // format_2 keeps a licence that was read as format 2 in that format even without extra fields.
  // The format is itself signed, so falling back to format 1 would change the signed bytes.
  return fields.extra.empty() && fields.must_understand.empty() && !fields.format_2 ? kLicenceFormat
                                                                                    : kLicenceFormatWithExtraFields;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    joined += (joined.empty() ? "" : ",") + name;
  }
  return joined;
}

std::string Escaped(char32_t c) {
  char text[16] = {};
  if (c <= 0xFF) {
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
  } else {
    std::snprintf(text, sizeof text, "\\u{%04X}", static_cast<unsigned>(c));
  }
  return text;
}

// The tokens a value is written in: one per character, escaped where it must be.
std::vector<std::string> ValueTokens(std::string_view utf8) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [c, length] = Utf8SequenceAt(utf8, i).value_or(std::make_pair(U'\uFFFD', std::size_t{1}));
    // A plain space at the end of a value would be lost on reading, because Stripped takes white
    // space off the end of a line.
    const bool at_an_end = c == ' ' && (i == 0 || i + length == utf8.size());
    if (c == '\\' || c == 0xFFFD || ShownEscaped(c) || at_an_end) {
      tokens.push_back(Escaped(c));
    } else {
      tokens.emplace_back(utf8.substr(i, length));
    }
    i += length;
  }
  return tokens;
}

// Counts the bytes that do not continue a sequence (10xxxxxx): "é", the bytes C3 A9, counts as
// one.
std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// "name: value" folded into lines of at most kLicenceLineLimit characters; a line never ends in a space, which
// an editor may drop.
void AppendField(std::string& out, std::string_view name, std::string_view value) {
  const std::vector<std::string> tokens = ValueTokens(value);
  std::string line = std::string(name) + ":" + (tokens.empty() ? "" : " ");
  std::size_t width = Characters(line);
  std::size_t next = 0;
  const auto close_line = [&](bool last) {
    out += line;
    out += '\n';
    line.assign(last ? 0 : 1, ' ');  // a continued value goes on after one space
    width = line.size();
  };
  while (next < tokens.size()) {
    std::vector<std::string> taken;
    // Tokens are taken whole, so an escape is never split between two lines.
    while (next < tokens.size() && width + Characters(tokens[next]) <= kLicenceLineLimit) {
      width += Characters(tokens[next]);
      taken.push_back(tokens[next++]);
    }
    // A space that would end the line: written escaped where that fits, else left for the next line.
    while (!taken.empty() && taken.back() == " ") {
      // The escape takes four characters in place of one, so the line needs three to spare. In a
      // full line the space is put back instead and opens the next line, after the space that
      // marks a continuation; ParseLicence takes off only the first of the two.
      if (width - 1 + 4 <= kLicenceLineLimit) {
        taken.back() = "\\x20";
        width += 3;
        break;
      }
      taken.pop_back();
      --width;
      --next;
    }
    for (const std::string& token : taken) {
      line += token;
    }
    close_line(next >= tokens.size());
  }
  // The loop above writes nothing for an empty value, so its line, "name:" without a space at the
  // end, is written here.
  if (tokens.empty()) {
    close_line(true);
  }
}

// The length, in bytes, comes before the value: "Wren" as product gives "product:4:Wren". A value
// that holds a line break or text like another field therefore cannot be read as one. The value is
// in clear, so folding and escaping have no part in the signature.
void AppendSigned(std::string& out, std::string_view name, std::string_view value) {
  out += std::string(name) + ":" + std::to_string(value.size()) + ":" + std::string(value) + "\n";
}


// Looks at the characters alone, not at the length or at where "=" stands. An empty text is
// refused.
bool IsBase64(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

// A line as an editor or a mail program may leave it: without "\r" and white space at its end.
std::string_view Stripped(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' ||
                           line.back() == '\v' || line.back() == '\f')) {
    line.remove_suffix(1);
  }
  return line;
}

LicenceFormatError At(std::size_t line, std::string reason) { return {line, std::move(reason)}; }

}  // namespace

// The same tokens that AppendField writes, joined without folding.
std::string EscapeLicenceValue(std::string_view utf8) {
  std::string out;
  for (const std::string& token : ValueTokens(utf8)) {
    out += token;
  }
  return out;
}

// Gives nothing for a malformed escape. An escape names a code point, not a byte: "\xE9" is 14 *
// 16 + 9 = 233, which is added as the two UTF-8 bytes of "é".
std::optional<std::string> UnescapeLicenceValue(std::string_view escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size();) {
    if (escaped[i] != '\\') {
      out.push_back(escaped[i++]);
      continue;
    }
    char32_t value = 0;
    std::size_t digits_from = 0;
    std::size_t digits_to = 0;
    if (i + 4 <= escaped.size() && escaped.compare(i, 2, "\\x") == 0) {
      digits_from = i + 2;
      digits_to = i + 4;
      i += 4;
    } else if (escaped.compare(i, 3, "\\u{") == 0) {
      const std::size_t close = escaped.find('}', i + 3);
      // Between the braces stand one to six digits: with the backslash at i they begin at i + 3,
      // so the closing brace is at i + 9 at the latest.
      if (close == std::string_view::npos || close == i + 3 || close > i + 9) {
        return std::nullopt;
      }
      digits_from = i + 3;
      digits_to = close;
      i = close + 1;
    } else {
      return std::nullopt;  // every backslash of a value is escaped
    }
    if (digits_to > escaped.size()) {
      return std::nullopt;
    }
    for (std::size_t k = digits_from; k < digits_to; ++k) {
      const std::optional<unsigned> digit = HexDigitValue(static_cast<unsigned char>(escaped[k]));
      if (!digit) {
        return std::nullopt;
      }
      value = value * 16 + *digit;
    }
    // NUL, surrogates and numbers beyond Unicode are refused before they reach AppendUtf8.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return std::nullopt;
    }
    AppendUtf8(out, value);
  }
  // Unescaped bytes were copied as they came, so the whole result is checked for NUL and for valid
  // UTF-8.
  if (out.find('\0') != std::string::npos || FirstInvalidUtf8Byte(out)) {
    return std::nullopt;
  }
  return out;
}

// Goes by the order of kPieces, not the order in which a file listed the pieces. The text is
// signed, so one set of flags must give one text. No pieces give an empty text, and FieldTexts
// then leaves the field out.
std::string ToleratedText(const PieceFlags& tolerated) {
  std::string text;
  for (const PieceFacts& facts : kPieces) {
    if (tolerated[IndexOf(facts.piece)]) {
      if (!text.empty()) {
        text += ',';
      }
      text += facts.key;
    }
  }
  return text;
}

// Gives the reason against a name, or nothing when it will do. The permitted characters leave out
// the colon, which ends a name in the file, and the comma, which separates names in
// must-understand.
std::optional<std::string> WhyNotAnExtraFieldName(std::string_view name) {
  if (name.empty() || name.size() > kLongestFieldName) {
    return "a field name has 1 to " + std::to_string(kLongestFieldName) + " characters";
  }
  if (name.front() < 'a' || name.front() > 'z' ||
      !std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || IsAsciiDigit(c) || c == '-'; })) {
    return "a field name is lower-case letters, digits and \"-\", a letter first";
  }
  if (IsKnownField(name) || name == kMustUnderstand) {
    return "\"" + std::string(name) + "\" is a field every licence has";
  }
  return std::nullopt;
}

// A field without a value is left out of both the file and the signed bytes, while an empty one
// stays: an empty product is signed as "product:0:". The signature is not listed, since it covers
// this list. Changing a name or the order here makes signatures already given fail.
std::vector<std::pair<std::string, std::optional<std::string>>> FieldTexts(const LicenceFields& fields) {
  const std::string tolerated = ToleratedText(fields.tolerated);
  std::vector<std::pair<std::string, std::optional<std::string>>> texts = {
      {"format", std::string(FormatOf(fields))},
      {"product", fields.product},
      {"licensee", fields.licensee},
      {"issued", FormatDate(fields.issued)},
      {"expires", fields.expires ? std::optional<std::string>(FormatDate(*fields.expires)) : std::nullopt},
      {"tolerate", tolerated.empty() ? std::nullopt : std::optional<std::string>(tolerated)},
      {"code", fields.code},
      {"key-id", fields.key_id},
  };
  // Extra fields are taken in the order they have in `fields`. ParseLicence sorts them by name, so
  // whoever signs must sort them first, as IssueLicence does.
  for (const ExtraField& field : fields.extra) {
    texts.emplace_back(field.name, field.value);
  }
  if (!fields.must_understand.empty()) {
    texts.emplace_back(kMustUnderstand, JoinedNames(fields.must_understand));
  }
  return texts;
}

std::string SignedBytes(const LicenceFields& fields) {
  std::string out = "WREN LICENCE\n";
  for (const auto& [name, text] : FieldTexts(fields)) {
    if (text) {
      AppendSigned(out, name, *text);
    }
  }
  return out;
}

// Takes the signature ready made, so `fields` must be the same, key id and order of extra fields
// included, as when SignedBytes was signed. The signature goes last because ParseLicence joins
// loose base64 lines to it.
std::string LicenceText(const LicenceFields& fields, std::string_view signature) {
  std::string out = std::string(kLicenceBegin) + "\n";
  for (const auto& [name, text] : FieldTexts(fields)) {
    if (text) {
      AppendField(out, name, *text);
    }
  }
  AppendField(out, "signature", signature);
  return out + std::string(kLicenceEnd) + "\n";
}

// Works in passes: the lines are gathered into values, the values unescaped, then the fields
// interpreted. An error in the layout is therefore reported before a bad value, even one further
// up the text.
std::variant<Licence, LicenceFormatError> ParseLicence(std::string_view text) {
  if (text.size() > kLargestLicence) {
    return At(0, "the file is larger than any licence (" + std::to_string(kLargestLicence / 1024) + " KiB)");
  }
  std::variant<LicenceBlock, std::string> found = FindLicenceBlock(text, kLicenceBegin, kLicenceEnd);
  if (const auto* why = std::get_if<std::string>(&found)) {
    return At(0, *why);
  }
  LicenceBlock& block = std::get<LicenceBlock>(found);
  std::map<std::string, std::pair<std::string, std::size_t>> values;  // name -> escaped value, line
  std::vector<std::pair<std::string, std::size_t>> others;  // the names no licence of format 1 has, and their lines
  std::string last;
  bool rewrapped = false;
  std::size_t end = 1;
  // Stops at the end marker or when the lines run out; the check after the loop tells the two
  // apart.
  for (; end < block.lines.size() && block.lines[end].first != kLicenceEnd; ++end) {
    const std::string_view line = Stripped(block.lines[end].first);
    const std::size_t number = block.lines[end].second;
    if (line.empty()) {
      continue;
    }
    // The signature, last of the fields, re-wrapped by a mail program: a line of base64 alone goes on with it.
    if (last == "signature" && line.find(':') == std::string_view::npos && IsBase64(line)) {
      values[last].first += line;
      rewrapped = true;
      continue;
    }
    // Room for an editor's indentation, not for another format; a signature joined into one line is all base64.
    if (Characters(line) > kLicenceLineLimit + 8 && line.rfind("signature:", 0) != 0) {
      return At(number, "the line is longer than a licence writes");
    }
    if (line.front() == ' ') {
      if (last.empty()) {
        return At(number, "a continued line before any field");
      }
      // Only the space that marks the continuation is dropped; a second one belongs to the value.
      values[last].first += line.substr(1);
      continue;
    }
    // The first colon divides the line, so a value may hold colons of its own.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return At(number, "the line is not \"name: value\"");
    }
    const std::string name(line.substr(0, colon));
    // An unknown name is only noted here: whether it is allowed depends on the format, which may
    // stand further down.
    if (!IsKnownField(name)) {
      others.emplace_back(name, number);
    }
    if (values.count(name) != 0) {
      return At(number, "the field \"" + name + "\" is given twice");
    }
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') {
      value.remove_prefix(1);
    }
    // The number is that of the field's first line, so an error in a folded value points there and
    // not to the continued line.
    values[name] = {std::string(value), number};
    last = name;
  }
  if (end == block.lines.size()) {
    return At(0, "there is no line \"" + std::string(kLicenceEnd) + "\" after the licence");
  }
  for (const FieldName& field : kFieldNames) {
    if (field.required && values.count(std::string(field.name)) == 0) {
      return At(0, "the field \"" + std::string(field.name) + "\" is missing");
    }
  }
  // Each value in clear.
  std::map<std::string, std::pair<std::string, std::size_t>> clear;
  // Unescaping waits until the lines are joined, so an escape broken over two of them still reads.
  // The map is ordered by name: of two bad values, the one whose name sorts first is reported.
  for (const auto& [name, value] : values) {
    std::optional<std::string> unescaped = UnescapeLicenceValue(value.first);
    if (!unescaped) {
      return At(value.second, "the value of \"" + name + "\" holds a backslash that starts no escape");
    }
    clear[name] = {std::move(*unescaped), value.second};
  }
  // Required fields are known to be present by now, so operator[] finds them; the optional ones
  // are asked for with count first.
  const std::string& format = clear["format"].first;
  if (format != kLicenceFormat && format != kLicenceFormatWithExtraFields) {
    return At(clear["format"].second, "the licence format \"" + EscapedForTerminal(format) +
                                          "\" is not one this version of Wren reads (it reads " +
                                          std::string(kLicenceFormat) + " and " +
                                          std::string(kLicenceFormatWithExtraFields) + ")");
  }
  Licence licence;
  LicenceFields& fields = licence.fields;
  fields.format_2 = format == kLicenceFormatWithExtraFields;
  // Fields beyond the fixed ones: in format 2 the vendor's own and a later release's, by name.
  for (const auto& [name, number] : others) {
    if (format == kLicenceFormat) {
      return At(number, "\"" + EscapedForTerminal(name) + "\" is not a field of a licence");
    }
    if (name == kMustUnderstand) {
      continue;
    }
    if (const std::optional<std::string> why = WhyNotAnExtraFieldName(name)) {
      return At(number, "\"" + EscapedForTerminal(name) + "\" is not a field of a licence: " + *why);
    }
    fields.extra.push_back({name, clear[name].first});
  }
  // The order the signature was made in, whatever order the file has.
  std::sort(fields.extra.begin(), fields.extra.end(),
            [](const ExtraField& a, const ExtraField& b) { return a.name < b.name; });
  if (clear.count(std::string(kMustUnderstand)) != 0) {
    const auto& [list, number] = clear[std::string(kMustUnderstand)];
    // "a,b" gives "a", then "b" with the comma taken as the end of the list. With <=, an empty
    // list or a comma at the end gives an empty name, which is no known field and is refused
    // below.
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t comma = std::min(list.find(',', start), list.size());
      fields.must_understand.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
    // This reader knows the fixed fields alone: a field it is told it must understand and does not is never
    // ignored into a licence that holds.
    for (const std::string& name : fields.must_understand) {
      if (!IsKnownField(name)) {
        return At(number, "the licence needs a newer Wren: a reader must understand its field \"" +
                              EscapedForTerminal(name) + "\", which this version does not know");
      }
    }
  }
  // May be empty: CheckLicence then accepts the licence for whichever product asks.
  fields.product = clear["product"].first;
  fields.licensee = clear["licensee"].first;
  const std::optional<CivilDate> issued = ParseDate(clear["issued"].first);
  if (!issued) {
    return At(clear["issued"].second, "the date of issue is not a date (YYYY-MM-DD)");
  }
  fields.issued = *issued;
  if (clear.count("expires") != 0) {
    fields.expires = ParseDate(clear["expires"].first);
    // A date that does not read must be refused here, since an empty `expires` means a licence
    // that never expires.
    if (!fields.expires) {
      return At(clear["expires"].second, "the expiry date is not a date (YYYY-MM-DD)");
    }
  }
  if (clear.count("tolerate") != 0) {
    const PieceList read = ParsePieceList(clear["tolerate"].first);
    const std::optional<PieceFlags> tolerated =
        read.unknown ? std::nullopt : std::optional<PieceFlags>(read.pieces);
    if (!tolerated) {
      return At(clear["tolerate"].second, "\"tolerate\" names something that is not a piece; the pieces are " +
                                              PieceKeyList());
    }
    fields.tolerated = *tolerated;
  }
  fields.code = clear["code"].first;
  const std::optional<CString> wide_code = FromUtf8(fields.code);
  // CheckLicence decodes this code again and takes the result with std::get, which throws on an
  // error, so no licence may leave here with a code that does not read.
  if (!wide_code || !std::holds_alternative<DecodedMachineCode>(DecodeMachineCodeExactly(*wide_code))) {
    return At(clear["code"].second, "the code is not a machine code");
  }
  fields.key_id = clear["key-id"].first;
  // CheckLicence compares key ids as text, so only one spelling is accepted.
  if (fields.key_id.size() != 16 || !std::all_of(fields.key_id.begin(), fields.key_id.end(), IsAsciiLowerHexDigit)) {
    return At(clear["key-id"].second, "the key id is not 16 lower-case hexadecimal digits");
  }
  licence.signature = clear["signature"].first;
  // A signature a mail program joined with blanks between its parts.
  if (licence.signature.find_first_of(" \t") != std::string::npos) {
    licence.signature.erase(std::remove_if(licence.signature.begin(), licence.signature.end(),
                                           [](char c) { return c == ' ' || c == '\t'; }),
                            licence.signature.end());
    rewrapped = true;
  }
  licence.read_through = std::move(block.read_through);
  if (rewrapped) {
    licence.read_through.emplace_back("the signature re-wrapped");
  }
  // Asked once the blanks are out, as they would fail it; an empty signature is refused here too.
  if (!IsBase64(licence.signature)) {
    return At(clear["signature"].second, "the signature is not base64");
  }
  return licence;
}

}  // namespace wren
