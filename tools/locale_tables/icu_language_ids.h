#pragma once
// Windows language identifiers and locale names as ICU answers them, asked at build time: the source of the
// tables the language probe and wren-code's decoder look things up in (generate_locale_tables.cpp), and the
// reference those tables are tested against.

#include <cstdint>
#include <optional>
#include <string>

namespace wren::icu {

// The identifier Windows reports for a POSIX locale name's language, script and country: a script modifier
// ("@latin") names the script, else the one CLDR's likely subtags give the language in that country; where
// Windows has no identifier of its own for that script and country, the identifier of ICU's canonical form of
// the name. Nothing for "C", "POSIX" and names ICU has no identifier for.
std::optional<std::uint16_t> LanguageIdForLocaleName(const std::string& locale_name);

// ICU's locale name for a Windows LCID, as uloc_getLocaleForLCID gives it (including "root"); nothing when ICU has
// none.
std::optional<std::string> LocaleNameOfLcid(std::uint32_t lcid);

// The parts of an ICU locale name ("sr_Latn_RS": "sr", "Latn", "RS"), empty where it has none.
std::string LanguageOf(const std::string& locale);
std::string ScriptOf(const std::string& locale);
std::string CountryOf(const std::string& locale);
std::string VariantOf(const std::string& locale);

}  // namespace wren::icu
