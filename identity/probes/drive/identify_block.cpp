/*
 * Edits the caller's bytes in place to make an ATA text field readable, then copies out the text
 * before the first zero byte. The byte swap has to precede the trim, because only in reading order
 * do the padding spaces lie at the true ends.
 */
#include "identity/probes/drive/identify_block.h"

#include <algorithm>
#include <array>

namespace wren {

void FixIdentifyString(std::span<std::uint8_t> field) {
  if (field.size() > kIdentifyWorkAreaSize) {
    return;
  }
  // The stored bytes "BA1C" become "ABC1".
  for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
    std::swap(field[i], field[i + 1]);
  }
  TrimIdentifyText(field);
}

void TrimIdentifyText(std::span<std::uint8_t> field) {
  const std::size_t length = field.size();
  if (length > kIdentifyWorkAreaSize) {
    return;
  }
  std::size_t leading_spaces = 0;
  while (leading_spaces < length && field[leading_spaces] == ' ') {
    ++leading_spaces;
  }
  // Starts zeroed so that copying back the full length also pads: "  AB " becomes "AB" and three
  // zero bytes.
  std::array<std::uint8_t, kIdentifyWorkAreaSize> szBuff{};
  const std::size_t copied = length - leading_spaces;
  std::copy_n(field.begin() + static_cast<std::ptrdiff_t>(leading_spaces), copied, szBuff.begin());
  for (std::size_t i = copied; i > 0 && szBuff[i - 1] == ' '; --i) {
    szBuff[i - 1] = 0;
  }
  std::copy_n(szBuff.begin(), length, field.begin());
}

std::string IdentifyFieldText(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return {field.begin(), end};
}

std::string FixedSerialOfIdentifyBlock(std::span<std::uint8_t, kIdentifyBlockSize> block) {
  const auto field = block.subspan<kSerialFieldOffset, kSerialFieldLength>();
  FixIdentifyString(field);
  return IdentifyFieldText(field);
}

}  // namespace wren
