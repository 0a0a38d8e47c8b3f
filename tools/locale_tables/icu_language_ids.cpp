#include "tools/locale_tables/icu_language_ids.h"

#include <unicode/uloc.h>

#include <array>
#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace wren::icu {
namespace {

// One part of a locale name, by the ICU function that reads it (uloc_getLanguage, uloc_getScript, ...).
std::string PartOf(const std::string& locale, int32_t (*part)(const char*, char*, int32_t, UErrorCode*)) {
  char text[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  part(locale.c_str(), text, sizeof text, &status);
  return U_SUCCESS(status) ? text : "";
}

// A Windows language identifier of one language in one country. The sublanguages 0 and 0x1E-0x1F are neutral
// ("sr", "sr-Latn"), and an identifier without a primary language stands for a default (0x400, 0x800, ...).
bool IsSpecificLanguageId(std::uint32_t language_id) {
  const std::uint32_t sublanguage = (language_id & 0xFFFF) >> 10;
  return (language_id & 0x3FF) != 0 && sublanguage != 0 && sublanguage < 0x1E;
}

}  // namespace

std::string LanguageOf(const std::string& locale) { return PartOf(locale, uloc_getLanguage); }
std::string ScriptOf(const std::string& locale) { return PartOf(locale, uloc_getScript); }
std::string CountryOf(const std::string& locale) { return PartOf(locale, uloc_getCountry); }
std::string VariantOf(const std::string& locale) { return PartOf(locale, uloc_getVariant); }

namespace {

// language[_territory][.codeset][@modifier]
struct PosixLocaleName {
  std::string language;
  std::string territory;
  std::string modifier;
};

PosixLocaleName ParsePosixLocaleName(std::string rest) {
  PosixLocaleName parts;
  if (const std::size_t at = rest.find('@'); at != std::string::npos) {
    parts.modifier = rest.substr(at + 1);
    rest.resize(at);
  }
  if (const std::size_t dot = rest.find('.'); dot != std::string::npos) {
    rest.resize(dot);
  }
  if (const std::size_t underscore = rest.find('_'); underscore != std::string::npos) {
    parts.territory = rest.substr(underscore + 1);
    rest.resize(underscore);
  }
  // CLDR's alias: Windows, like CLDR, knows Tagalog as Filipino.
  parts.language = rest == "tl" ? "fil" : rest;
  return parts;
}

// The script a language has by default in a country (sr in RS: Cyrl; uz in UZ: Latn), from CLDR's likely
// subtags, for the pairs where the script changes the identifier: "language_Script_COUNTRY" has a specific
// identifier of that very country (ICU's lookup otherwise falls back to another country of the language) other
// than the one of "language_COUNTRY".
std::map<std::pair<std::string, std::string>, std::string> MakeLikelyScripts() {
  // The languages Windows writes with a script in some identifier's name (sr-Latn-RS, uz-Cyrl-UZ, ...).
  std::set<std::string> languages;
  for (std::uint32_t lcid = 1; lcid <= 0xFFFF; ++lcid) {
    const std::string name = LocaleNameOfLcid(lcid).value_or("");
    if (!ScriptOf(name).empty()) {
      languages.insert(LanguageOf(name));
    }
  }
  std::map<std::pair<std::string, std::string>, std::string> likely_scripts;
  for (const std::string& language : languages) {
    for (const char* const* country = uloc_getISOCountries(); *country != nullptr; ++country) {
      const std::string plain = language + "_" + *country;
      char likely[ULOC_FULLNAME_CAPACITY] = {};
      UErrorCode status = U_ZERO_ERROR;
      uloc_addLikelySubtags(plain.c_str(), likely, sizeof likely, &status);
      const std::string script = U_SUCCESS(status) ? ScriptOf(likely) : "";
      if (script.empty()) {
        continue;
      }
      std::string tagged = language;
      tagged.append("_").append(script).append("_").append(*country);
      const std::uint32_t with_script = uloc_getLCID(tagged.c_str());
      if (IsSpecificLanguageId(with_script) &&
          CountryOf(LocaleNameOfLcid(with_script & 0xFFFF).value_or("")) == *country &&
          (with_script & 0xFFFF) != (uloc_getLCID(plain.c_str()) & 0xFFFF)) {
        likely_scripts[{language, *country}] = script;
      }
    }
  }
  return likely_scripts;
}

// glibc's script modifiers ("sr_RS@latin") and the ISO 15924 scripts they name.
std::optional<std::string> ScriptOfModifier(std::string_view modifier) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kModifiers{{
      {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}}};
  for (const auto& [name, script] : kModifiers) {
    if (modifier == name) {
      return std::string(script);
    }
  }
  return std::nullopt;
}

// The locales glibc writes in another script than CLDR's likely one for their language and country, where that
// changes the identifier (make_reference_table.py lists every such locale from glibc's own data).
std::optional<std::string> GlibcScript(const std::string& language, const std::string& territory) {
  constexpr std::array<std::array<std::string_view, 3>, 2> kGlibcScripts{{
      {"sr", "ME", "Cyrl"},  // Serbian in Montenegro: CLDR's is Latin
      {"sd", "IN", "Arab"},  // Sindhi in India: CLDR's is Devanagari
  }};
  for (const auto& [glibc_language, glibc_territory, script] : kGlibcScripts) {
    if (language == glibc_language && territory == glibc_territory) {
      return std::string(script);
    }
  }
  return std::nullopt;
}

std::optional<std::string> DefaultScript(const std::string& language, const std::string& territory) {
  if (std::optional<std::string> script = GlibcScript(language, territory)) {
    return script;
  }
  static const auto* const likely_scripts = new auto(MakeLikelyScripts());
  const auto row = likely_scripts->find({language, territory});
  return row != likely_scripts->end() ? std::optional<std::string>(row->second) : std::nullopt;
}

// The identifier Windows has for the language in this script and country, if it has a specific one.
std::optional<std::uint16_t> ScriptSpecificId(const PosixLocaleName& name) {
  if (name.territory.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> script = ScriptOfModifier(name.modifier);
  if (!script) {
    script = DefaultScript(name.language, name.territory);
  }
  if (!script) {
    return std::nullopt;
  }
  const std::string tagged = name.language + "_" + *script + "_" + name.territory;
  const std::uint32_t language_id = uloc_getLCID(tagged.c_str()) & 0xFFFFu;
  // ICU answers a script and country it has no identifier for with another country's: that is not this one.
  if (IsSpecificLanguageId(language_id) && CountryOf(LocaleNameOfLcid(language_id).value_or("")) == name.territory) {
    return static_cast<std::uint16_t>(language_id);
  }
  // A locale glibc writes in a script Windows has no identifier for in its country: the identifier of the language
  // in that script where CLDR places it (sd in Arabic script: sd_Arab_PK), which is the one Windows gives
  // "language-Script".
  if (name.modifier.empty() && GlibcScript(name.language, name.territory)) {
    char likely[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags((name.language + "_" + *script).c_str(), likely, sizeof likely, &status);
    const std::uint32_t placed = U_SUCCESS(status) ? uloc_getLCID(likely) & 0xFFFFu : 0;
    if (IsSpecificLanguageId(placed)) {
      return static_cast<std::uint16_t>(placed);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> LanguageIdForLocaleName(const std::string& locale_name) {
  if (const std::optional<std::uint16_t> language_id = ScriptSpecificId(ParsePosixLocaleName(locale_name))) {
    return language_id;
  }
  // The raw POSIX form ("zh_CN.UTF-8") has no identifier; ICU's canonical form drops the code set.
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const bool tagalog = locale_name.rfind("tl", 0) == 0 &&
                       (locale_name.size() == 2 || std::isalpha(static_cast<unsigned char>(locale_name[2])) == 0);
  const std::string aliased = tagalog ? "fil" + locale_name.substr(2) : locale_name;
  const int32_t length = uloc_canonicalize(aliased.c_str(), canonical, sizeof canonical, &status);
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

std::optional<std::string> LocaleNameOfLcid(std::uint32_t lcid) {
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(lcid, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof name)) {
    return std::nullopt;
  }
  return std::string(name, static_cast<std::size_t>(length));
}

}  // namespace wren::icu
