#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wren {

// The Windows language identifier of a POSIX or ICU locale name, as Windows reports it for the same language,
// script and country: "zh_CN.UTF-8" gives 0x0804, "sr_RS" (Cyrillic by default) 0x281A, "sr_RS@latin" 0x241A,
// "uz_UZ" (Latin by default) 0x0443. A script modifier names the script; without one the script is the one the
// language has by default in that country. Where Windows has no identifier for that script and country, the
// identifier of the name's language and country; nothing for "C", "POSIX" and names with no identifier. Answers as
// ICU does, from tables written from ICU's answers (locale_tables.inc, tools/locale_tables/).
std::optional<std::uint16_t> LanguageIdForLocaleName(std::string_view locale_name);

// ICU's locale name for a Windows LCID: "en_US" for 0x0409, "de" for 0x0007; an identifier ICU does not list gets
// its primary language's name. Nothing above 0xFFFF.
std::optional<std::string_view> LocaleNameOfLcid(std::uint32_t lcid);

}  // namespace wren
