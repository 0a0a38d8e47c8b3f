#include "identity/replace_all.h"

#include <limits>

namespace wren {

std::int32_t ReplaceAll(CString& text, const CString& searched, const CString& replacement) {
  if (searched.empty()) {
    return 0;
  }
  // Build the result in one pass instead of splicing in place: splicing moves the tail on every hit, which is
  // quadratic when there are many occurrences.
  std::size_t position = text.find(searched);
  if (position == CString::npos) {
    return 0;
  }
  CString result;
  result.reserve(text.size());
  std::size_t copied_up_to = 0;
  std::int64_t count = 0;
  while (position != CString::npos) {
    result.append(text, copied_up_to, position - copied_up_to);
    result.append(replacement);
    copied_up_to = position + searched.size();
    ++count;
    position = text.find(searched, copied_up_to);
  }
  result.append(text, copied_up_to, CString::npos);
  text = std::move(result);
  // A text of more than 2^31 occurrences is not something a machine code produces; saturate rather than wrap.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(count > kMax ? kMax : count);
}

}  // namespace wren
