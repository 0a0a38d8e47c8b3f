/*
 * Turns the system's default language identifier into lower-case hex text, or the default text
 * with a reason when there is none.
 */
#include "identity/probes/language.h"

#include <cstdio>

namespace wren {

CString LanguageText(std::optional<std::uint16_t> language_id) {
  if (!language_id) {
    return FromAscii(kDefaultLanguage);
  }
  // A 16-bit value has at most four hex digits ("ffff"), so the text and its zero byte fit.
  char digits[8] = {};
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned int>(*language_id));
  return FromAscii(digits);
}

ProbedText CollectLanguage(Platform& platform) {
  const Answer<std::uint16_t> language_id = platform.SystemDefaultLanguage();
  const CString strTest = LanguageText(language_id.value);
  if (language_id.value) {
    return {strTest, ""};
  }
  return {strTest, language_id.why.empty() ? "the system language has no Windows language identifier" : language_id.why};
}

}  // namespace wren
