// ReplaceAll against the plainest possible model of its rule: search from the current position, splice the
// replacement in, continue after it. Same text and same count for any input.
#include <cstdint>
#include <cstdlib>

#include "identity/replace_all.h"

namespace {

std::int32_t ReplaceAllModel(wren::CString& text, const wren::CString& searched, const wren::CString& replacement) {
  if (searched.empty()) {
    return 0;
  }
  std::int32_t count = 0;
  for (std::size_t at = text.find(searched); at != wren::CString::npos;
       at = text.find(searched, at + replacement.size())) {
    text.replace(at, searched.size(), replacement);
    ++count;
  }
  return count;
}

// A small alphabet makes matches, overlaps and self-similar replacements common.
wren::CString Text(const std::uint8_t* data, std::size_t size) {
  static const wchar_t kAlphabet[] = {L'a', L'b', L'-', L'A', L'\u00FF', L'\u4E8E', L'\0', L'.'};
  wren::CString text;
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kAlphabet[data[i] % 8]);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t searched_length = data[0] % 5;
  const std::size_t replacement_length = data[1] % 5;
  data += 2;
  size -= 2;
  if (size < searched_length + replacement_length) {
    return 0;
  }
  const wren::CString searched = Text(data, searched_length);
  const wren::CString replacement = Text(data + searched_length, replacement_length);
  const wren::CString original = Text(data + searched_length + replacement_length,
                                      size - searched_length - replacement_length);
  wren::CString text = original;
  wren::CString expected = original;
  const std::int32_t count = wren::ReplaceAll(text, searched, replacement);
  const std::int32_t expected_count = ReplaceAllModel(expected, searched, replacement);
  if (text != expected || count != expected_count || (count == 0 && text != original)) {
    std::abort();
  }
  return 0;
}
