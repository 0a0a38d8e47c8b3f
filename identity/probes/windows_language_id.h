#pragma once

#include <cstdint>

namespace wren {

// A Windows language identifier of one language in one country. The sublanguages 0 and 0x1E-0x1F are neutral
// ("sr", "sr-Latn"), and an identifier without a primary language stands for a default (0x400, 0x800, ...).
// Shared by the language probe and the build tool that writes its table of likely scripts.
inline bool IsSpecificLanguageId(std::uint32_t language_id) {
  const std::uint32_t sublanguage = (language_id & 0xFFFF) >> 10;
  return (language_id & 0x3FF) != 0 && sublanguage != 0 && sublanguage < 0x1E;
}

}  // namespace wren
