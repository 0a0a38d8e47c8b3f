/*
 * Finds the system language on Linux from the locale environment variables. The first non-empty
 * variable supplies a locale name, which the locale table maps to a Windows language identifier;
 * each failure carries its own reason.
 */
#include <cstdlib>

#include "identity/probes/language/language_linux.h"
#include "identity/probes/language/locale_table.h"
#include "identity/probes/native_platform.h"

namespace wren {

std::optional<std::string> MessagesLocaleName() {
  // The order matters: LC_ALL overrides the messages category, and LANG is only the fallback.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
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
