#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "identity/probes/language_linux.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/windows_language_id.h"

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

PosixLocaleName ParsePosixLocaleName(const std::string& name) {
  PosixLocaleName parts;
  std::string rest = name;
  if (const std::size_t at = rest.find('@'); at != std::string::npos) {
    parts.modifier = rest.substr(at + 1);
    rest.resize(at);
  }
  if (const std::size_t dot = rest.find('.'); dot != std::string::npos) {
    parts.codeset = rest.substr(dot + 1);
    rest.resize(dot);
  }
  if (const std::size_t underscore = rest.find('_'); underscore != std::string::npos) {
    parts.territory = rest.substr(underscore + 1);
    rest.resize(underscore);
  }
  parts.language = rest;
  return parts;
}

namespace {

struct LikelyScript {
  std::string_view language;
  std::string_view territory;
  std::string_view script;
};

// The script a language has by default in a country, where that changes its Windows identifier: generated at
// build time from ICU's likely subtags (cmake/generate_likely_scripts.cpp).
constexpr LikelyScript kLikelyScripts[] = {
#include "likely_scripts.inc"
};

// glibc's script modifiers ("sr_RS@latin") and the ISO 15924 scripts they name.
std::optional<std::string_view> ScriptOfModifier(std::string_view modifier) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kModifiers{{
      {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}}};
  for (const auto& [name, script] : kModifiers) {
    if (modifier == name) {
      return script;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> DefaultScript(std::string_view language, std::string_view territory) {
  const auto* row = std::find_if(std::begin(kLikelyScripts), std::end(kLikelyScripts), [&](const LikelyScript& r) {
    return r.language == language && r.territory == territory;
  });
  return row != std::end(kLikelyScripts) ? std::optional<std::string_view>(row->script) : std::nullopt;
}

std::string CountryOfLanguageId(std::uint32_t language_id) {
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(language_id, name, sizeof name, &status);
  char country[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode country_status = U_ZERO_ERROR;
  uloc_getCountry(name, country, sizeof country, &country_status);
  return U_SUCCESS(status) && U_SUCCESS(country_status) ? country : "";
}

// The identifier Windows has for the language in this script and country, if it has a specific one.
std::optional<std::uint16_t> ScriptSpecificId(const PosixLocaleName& name) {
  if (name.territory.empty()) {
    return std::nullopt;
  }
  std::optional<std::string_view> script = ScriptOfModifier(name.modifier);
  if (!script) {
    script = DefaultScript(name.language, name.territory);
  }
  if (!script) {
    return std::nullopt;
  }
  const std::string tagged = name.language + "_" + std::string(*script) + "_" + name.territory;
  const std::uint32_t language_id = uloc_getLCID(tagged.c_str()) & 0xFFFFu;
  // ICU answers a script and country it has no identifier for with another country's: that is not this one.
  if (!IsSpecificLanguageId(language_id) || CountryOfLanguageId(language_id) != name.territory) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(language_id);
}

}  // namespace

std::optional<std::uint16_t> LanguageIdForLocaleName(const std::string& locale_name) {
  if (const std::optional<std::uint16_t> language_id = ScriptSpecificId(ParsePosixLocaleName(locale_name))) {
    return language_id;
  }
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
