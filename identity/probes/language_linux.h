#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wren {

// The locale name the process uses for messages: LC_ALL, else LC_MESSAGES, else LANG (empty values count as
// unset); nothing when none is set.
std::optional<std::string> MessagesLocaleName();

// The Windows language identifier of a POSIX or ICU locale name ("zh_CN.UTF-8" gives 0x0804), through ICU's
// canonical form; nothing for "C", "POSIX" and names ICU has no identifier for.
std::optional<std::uint16_t> LanguageIdForLocaleName(const std::string& locale_name);

}  // namespace wren
