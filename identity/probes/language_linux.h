#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wren {

// The locale name the process uses for messages: LC_ALL, else LC_MESSAGES, else LANG (empty values count as
// unset); nothing when none is set.
std::optional<std::string> MessagesLocaleName();

// A POSIX locale name taken apart: language[_territory][.codeset][@modifier].
struct PosixLocaleName {
  std::string language;
  std::string territory;
  std::string codeset;
  std::string modifier;
};
PosixLocaleName ParsePosixLocaleName(const std::string& name);

// The Windows language identifier of a POSIX or ICU locale name, as Windows reports it for the same language,
// script and country: "zh_CN.UTF-8" gives 0x0804, "sr_RS" (Cyrillic by default) 0x281A, "sr_RS@latin" 0x241A,
// "uz_UZ" (Latin by default) 0x0443. A script modifier names the script; without one the script is the one the
// language has by default in that country. Where Windows has no identifier for that script and country, the
// identifier of ICU's canonical form; nothing for "C", "POSIX" and names ICU has no identifier for.
std::optional<std::uint16_t> LanguageIdForLocaleName(const std::string& locale_name);

}  // namespace wren
