#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"

namespace wren {

inline constexpr const char* kDefaultLanguage = "0x804";

// What the piece may hold, for a person.
inline constexpr std::string_view kLanguageGrammar =
    "a language identifier in lower-case hexadecimal (or \"0x804\")";

// "%x" of the identifier widened without sign (0x0804 gives "804"), or the default when there is none.
CString LanguageText(std::optional<std::uint16_t> language_id);

// True for every text LanguageText can give.
bool IsLanguageText(const CString& text);

// The locale a language text of the code names ("804" gives "zh_CN"); nothing for the default, for identifiers
// that stand for a default, and for those no locale is known for.
std::optional<std::string> LocaleOfLanguageText(const std::string& text);

// What a language text of the code means, for a person: its locale name, or why there is none.
std::string LanguageMeaning(const std::string& text);

// The system default language text of the machine `platform` describes.
ProbedText CollectLanguage(Platform& platform);

}  // namespace wren
