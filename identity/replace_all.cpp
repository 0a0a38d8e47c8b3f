#include "identity/replace_all.h"

#include <limits>

namespace wren {
namespace {

// True when a (non-empty) `searched` begins at `at`. The pattern is tiny (one character in every pass), so a
// first-character test before the comparison beats the library's generic search on call overhead.
bool OccursAt(const CString& text, std::size_t at, const CString& searched) {
  return text[at] == searched.front() && text.compare(at, searched.size(), searched) == 0;
}

}  // namespace

std::int32_t ReplaceAll(CString& text, const CString& searched, const CString& replacement) {
  if (searched.empty()) {
    return 0;
  }
  std::size_t at = 0;
  while (at < text.size() && !OccursAt(text, at, searched)) {
    ++at;
  }
  if (at == text.size()) {
    return 0;
  }
  // Build the result in one left-to-right pass. Splicing in place would move the tail on every hit, which is
  // quadratic when there are many occurrences.
  CString result(text, 0, at);
  result.reserve(text.size() + (replacement.size() > searched.size() ? text.size() : 0));
  std::size_t hits = 0;
  while (at < text.size()) {
    if (OccursAt(text, at, searched)) {
      result += replacement;
      at += searched.size();
      ++hits;
    } else {
      result.push_back(text[at]);
      ++at;
    }
  }
  text = std::move(result);
  // More than 2^31 occurrences is nothing a machine code produces; saturate rather than wrap.
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(hits > kMax ? kMax : hits);
}

}  // namespace wren
