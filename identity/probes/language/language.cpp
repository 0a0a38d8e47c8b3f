/*
 * Formats a 16-bit language identifier as short hexadecimal text, and reads such text back as a
 * locale name or a phrase for a person. Collection asks the platform for the identifier and pairs
 * the text with a reason when there is none. Both reading functions share one parser, which needs
 * text that begins with a hexadecimal number, since std::stoul throws otherwise.
 */
#include "identity/probes/language/language.h"

#include <algorithm>
#include <cstdio>

#include "identity/probes/language/locale_table.h"
#include "identity/probes/piece_grammar.h"

namespace wren {
namespace {

// Identifiers without a primary language (0, 0x400, 0x800, 0xC00, 0x1000) stand for defaults, not a locale.
bool HasPrimaryLanguage(std::uint32_t language_id) { return (language_id & 0x3FFu) != 0; }

// The identifier of a language text of the code ("804"); nothing for the default.
std::optional<std::uint32_t> LanguageIdOf(const std::string& text) {
  // Compared as text before parsing: base 16 accepts a "0x" prefix, so "0x804" would otherwise
  // give the same number as "804".
  if (text == kDefaultLanguage) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

}  // namespace

CString LanguageText(std::optional<std::uint16_t> language_id) {
  if (!language_id) {
    return FromAscii(kDefaultLanguage);
  }
  char digits[8] = {};
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned int>(*language_id));
  return FromAscii(digits);
}

bool IsLanguageText(const CString& text) {
  // "0" needs its own test because identifier 0 formats as "0", while the rule below refuses a
  // leading zero.
  if (text == FromAscii(kDefaultLanguage) || text == L"0") {
    return true;
  }
  // Sixteen bits give at most four digits, without padding: 0x0409 is "409", so "0409" is refused.
  return !text.empty() && text.size() <= 4 && text[0] != L'0' &&
         std::all_of(text.begin(), text.end(), IsAsciiLowerHexDigit);
}

std::optional<std::string> LocaleOfLanguageText(const std::string& text) {
  const std::optional<std::uint32_t> language_id = LanguageIdOf(text);
  if (!language_id || !HasPrimaryLanguage(*language_id)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> name = LocaleNameOfLcid(*language_id);
  if (!name || *name == "root") {
    return std::nullopt;
  }
  return std::string(*name);
}

std::string LanguageMeaning(const std::string& text) {
  const std::optional<std::uint32_t> language_id = LanguageIdOf(text);
  if (!language_id) {
    return "the default: no language identifier was found";
  }
  if (!HasPrimaryLanguage(*language_id)) {
    return "no locale: an identifier that stands for a default";
  }
  return LocaleOfLanguageText(text).value_or("no locale name known");
}

ProbedText CollectLanguage(Platform& platform) {
  const Answer<std::uint16_t> language_id = platform.SystemDefaultLanguage();
  const CString strTest = LanguageText(language_id.value);
  if (language_id.value) {
    return {strTest, ""};
  }
  // A reason from the platform takes precedence over the general one.
  return {strTest, language_id.why.empty() ? "the system language has no Windows language identifier" : language_id.why};
}

}  // namespace wren
