/*
 * Normalizes locale names into lookup keys and shortens a key step by step towards its language.
 * Normalizing cuts off the modifier and code set, splits the rest, and recognizes script, country
 * and variants by position and shape. The parent step relies on that layout, with '_' between
 * parts and '@' before the modifier.
 */
#include "identity/probes/language/locale_key.h"

#include <algorithm>
#include <vector>

#include "identity/ascii.h"

namespace wren {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  return upper;
}

bool IsScript(std::string_view part) { return part.size() == 4 && std::all_of(part.begin(), part.end(), IsAsciiLetter); }

// Two letters (ISO 3166) or three digits (a UN M.49 region such as 419, Latin America).
bool IsCountry(std::string_view part) {
  return (part.size() == 2 && std::all_of(part.begin(), part.end(), IsAsciiLetter)) ||
         (part.size() == 3 && std::all_of(part.begin(), part.end(), IsAsciiDigit));
}

std::vector<std::string_view> SplitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running to text.size() inclusive pushes the last part too. Empty text gives one empty part, so
  // the caller can read parts[0] without a check.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '_' || text[i] == '-') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::string LocaleKey(std::string_view locale_name) {
  std::string_view modifier;
  // The modifier goes first, so that a '.', '_' or '-' inside it is not taken for a separator.
  if (const std::size_t at = locale_name.find('@'); at != std::string_view::npos) {
    modifier = locale_name.substr(at + 1);
    locale_name = locale_name.substr(0, at);
  }
  locale_name = locale_name.substr(0, locale_name.find('.'));
  const std::vector<std::string_view> parts = SplitParts(locale_name);
  std::string key = Lower(parts[0]);
  if (key.empty()) {
    return key;
  }
  std::size_t next = 1;
  if (next < parts.size() && IsScript(parts[next])) {
    key += '_';
    key += Upper(parts[next].substr(0, 1));
    key += Lower(parts[next].substr(1));
    ++next;
  }
  std::string country;
  // An empty part holds the country's place: "en__POSIX" splits into "en", "" and "POSIX", and the
  // last becomes a variant.
  if (next < parts.size() && (IsCountry(parts[next]) || parts[next].empty())) {
    country = Upper(parts[next]);
    ++next;
  }
  std::string variants;
  for (; next < parts.size(); ++next) {
    if (!parts[next].empty()) {
      if (!variants.empty()) {
        variants += '_';
      }
      variants += Upper(parts[next]);
    }
  }
  // The separator is written even for an empty country, so "en_POSIX" becomes "en_" and then
  // "en__POSIX".
  if (!country.empty() || !variants.empty()) {
    key += '_';
    key += country;
  }
  if (!variants.empty()) {
    key += '_';
    key += variants;
  }
  if (!modifier.empty()) {
    key += '@';
    key += modifier;
  }
  return key;
}

std::string_view ParentLocaleKey(std::string_view key) {
  // The result is a view into the argument's characters, so the key's storage must outlive it.
  if (const std::size_t at = key.find('@'); at != std::string_view::npos) {
    return key.substr(0, at);
  }
  const std::size_t last = key.rfind('_');
  if (last == std::string_view::npos) {
    return {};
  }
  key = key.substr(0, last);
  // Cutting "en__POSIX" at its last '_' leaves "en_"; the trailing separator must go too for "en"
  // to match.
  while (!key.empty() && key.back() == '_') {
    key.remove_suffix(1);
  }
  return key;
}

}  // namespace wren
