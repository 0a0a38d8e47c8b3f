#pragma once

#include <optional>
#include <string>

namespace wren {

// The locale name the process uses for messages: LC_ALL, else LC_MESSAGES, else LANG (empty values count as
// unset); nothing when none is set.
std::optional<std::string> MessagesLocaleName();

}  // namespace wren
