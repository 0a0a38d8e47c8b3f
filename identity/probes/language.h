#pragma once

#include <cstdint>
#include <optional>

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"

namespace wren {

inline constexpr const char* kDefaultLanguage = "0x804";

// "%x" of the identifier widened without sign (0x0804 gives "804"), or the default when there is none.
CString LanguageText(std::optional<std::uint16_t> language_id);

// The system default language text of the machine `platform` describes.
ProbedText CollectLanguage(Platform& platform);

}  // namespace wren
