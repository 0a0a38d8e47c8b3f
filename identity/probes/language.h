#pragma once

#include <cstdint>
#include <optional>

#include "identity/text.h"

namespace wren {

inline constexpr const char* kDefaultLanguage = "0x804";

// "%x" of the identifier widened without sign (0x0804 gives "804"), or the default when there is none.
CString LanguageText(std::optional<std::uint16_t> language_id);

// Leaves the system default language of this machine in g_strLanguage.
void CollectLanguage();

}  // namespace wren
