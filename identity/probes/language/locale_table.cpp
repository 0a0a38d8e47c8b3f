/*
 * Looks up language identifiers by locale name and locale names by identifier, using binary
 * searches over tables whose strings lie in one shared text block. Names are first normalized to a
 * key and then shortened until a row matches. Both row tables must stay sorted in the order their
 * searches compare.
 */
#include "identity/probes/language/locale_table.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "identity/probes/language/locale_key.h"

namespace wren {
namespace {

struct LanguageIdRow {
  std::uint16_t key;          // offset into kLocaleText
  std::uint16_t language_id;  // 0: none
};

struct LocaleNameRow {
  std::uint16_t lcid;
  std::uint16_t name;  // 1 + offset into kLocaleText; 0: none
};

#include "identity/probes/language/locale_tables.inc"

// ICU's longest locale name; a longer one is not a locale name.
constexpr std::size_t kLongestLocaleName = 156;

std::string_view TextAt(std::uint16_t offset) { return std::string_view(&kLocaleText[offset]); }

// The rows must be ordered by the text their offsets point to, not by the offsets themselves.
std::optional<std::uint16_t> ListedLanguageId(std::string_view key) {
  const auto* row = std::lower_bound(std::begin(kLanguageIdRows), std::end(kLanguageIdRows), key,
                                     [](const LanguageIdRow& r, std::string_view k) { return TextAt(r.key) < k; });
  if (row == std::end(kLanguageIdRows) || TextAt(row->key) != key) {
    return std::nullopt;
  }
  return row->language_id;
}

}  // namespace

std::optional<std::uint16_t> LanguageIdForLocaleName(std::string_view locale_name) {
  if (locale_name.size() > kLongestLocaleName) {
    return std::nullopt;
  }
  const std::string key = LocaleKey(locale_name);
  for (std::string_view listed = key; !listed.empty(); listed = ParentLocaleKey(listed)) {
    if (const std::optional<std::uint16_t> language_id = ListedLanguageId(listed)) {
      // A listed key ends the search even when its identifier is 0; going on would give it its
      // parent's identifier.
      return *language_id != 0 ? language_id : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> LocaleNameOfLcid(std::uint32_t lcid) {
  if (lcid > 0xFFFF) {
    return std::nullopt;
  }
  // The low ten bits choose the fallback name, so the index runs from 0 to 1023.
  std::uint16_t name = kLocaleNameOfPrimaryLanguage[lcid & 0x3FF];
  const auto* row = std::lower_bound(std::begin(kLocaleNameRows), std::end(kLocaleNameRows), lcid,
                                     [](const LocaleNameRow& r, std::uint32_t id) { return r.lcid < id; });
  // An exact row replaces the fallback even when its name is 0, which then means no name.
  if (row != std::end(kLocaleNameRows) && row->lcid == lcid) {
    name = row->name;
  }
  return name != 0 ? std::optional<std::string_view>(TextAt(static_cast<std::uint16_t>(name - 1))) : std::nullopt;
}

}  // namespace wren
