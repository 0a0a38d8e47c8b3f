#include <unicode/uloc.h>

#include <cstdlib>

#include "identity/probes/language_linux.h"
#include "identity/probes/native_platform.h"

namespace wren {

std::optional<std::string> MessagesLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
}

std::optional<std::uint16_t> LanguageIdForLocaleName(const std::string& locale_name) {
  // The raw POSIX form ("zh_CN.UTF-8") has no identifier; ICU's canonical form drops the code set.
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_canonicalize(locale_name.c_str(), canonical, sizeof canonical, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0 ||
      length >= static_cast<int32_t>(sizeof canonical)) {
    return std::nullopt;
  }
  // The identifier is the low 16 bits of the LCID; the bits above hold the sort order.
  const auto language_id = static_cast<std::uint16_t>(uloc_getLCID(canonical) & 0xFFFFu);
  if (language_id == 0) {
    return std::nullopt;
  }
  return language_id;
}

Answer<std::uint16_t> NativePlatformImpl::SystemDefaultLanguage() {
  const std::optional<std::string> locale_name = MessagesLocaleName();
  if (!locale_name) {
    return Answer<std::uint16_t>::None("no locale is set (LC_ALL, LC_MESSAGES, LANG)");
  }
  const std::optional<std::uint16_t> language_id = LanguageIdForLocaleName(*locale_name);
  if (!language_id) {
    return Answer<std::uint16_t>::None("the locale \"" + *locale_name + "\" has no Windows language identifier");
  }
  return Answer<std::uint16_t>::Of(*language_id);
}

}  // namespace wren
