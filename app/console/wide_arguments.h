#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identity/text.h"

namespace wren {

// The arguments as Windows hands them over (UTF-16, which may hold an unpaired surrogate): nothing when each is
// text, else the usage error of `program` that names the first that is not, and where. A text with a character
// replaced would be another code.
std::optional<std::string> UnreadableArgument(const std::vector<CString>& arguments, std::string_view program);

// The arguments as UTF-8, as the commands read them on every system.
std::vector<std::string> Utf8Arguments(const std::vector<CString>& arguments);

}  // namespace wren
