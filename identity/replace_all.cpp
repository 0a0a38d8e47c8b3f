#include "identity/replace_all.h"

#include <limits>

namespace wren {
namespace {

// The start of the leftmost occurrence of `searched` at or after `from`, or npos. The pattern is tiny (one
// character in every pass), so a direct scan beats the library's generic search on call overhead.
std::size_t FindFrom(const CString& text, const CString& searched, std::size_t from) {
  const std::size_t length = searched.size();
  if (text.size() < length) {
    return CString::npos;
  }
  const wchar_t first = searched.front();
  const std::size_t last_start = text.size() - length;
  for (std::size_t at = from; at <= last_start; ++at) {
    if (text[at] == first && text.compare(at, length, searched) == 0) {
      return at;
    }
  }
  return CString::npos;
}

}  // namespace

std::int32_t ReplaceAll(CString& text, const CString& searched, const CString& replacement) {
  if (searched.empty()) {
    return 0;
  }
  std::size_t at = FindFrom(text, searched, 0);
  if (at == CString::npos) {
    return 0;
  }
  // Build the result in one left-to-right pass. Splicing in place would move the tail on every hit, which is
  // quadratic when there are many occurrences.
  CString result(text, 0, at);
  result.reserve(text.size() + (replacement.size() > searched.size() ? text.size() : 0));
  const std::size_t length = searched.size();
  const wchar_t first = searched.front();
  std::size_t hits = 0;
  while (at < text.size()) {
    if (text[at] == first && text.compare(at, length, searched) == 0) {
      result += replacement;
      at += length;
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
