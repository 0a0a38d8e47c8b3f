#pragma once

#include <string>
#include <string_view>

namespace wren {

// The form a locale name is looked up in: the code set dropped, the language in lower case, a four-letter script
// in title case, the country in upper case, variants in upper case, '-' read as '_', and the modifier kept as
// written: "zh_cn.utf8" -> "zh_CN", "sr_RS.UTF-8@latin" -> "sr_RS@latin", "en_us_posix" -> "en_US_POSIX",
// "en_POSIX" -> "en__POSIX". Empty for a name with no language.
std::string LocaleKey(std::string_view locale_name);

// The key one step more general: without its modifier, else without its last part ("sr_Latn_RS" -> "sr_Latn" ->
// "sr" -> ""). A name that a table does not list answers as its nearest listed parent does.
std::string_view ParentLocaleKey(std::string_view key);

}  // namespace wren
