/*
 * Reduces the two forms in which the kernel publishes a serial, a binary page and a line of text,
 * to plain bytes and passes both through the same trim and zero-byte cut.
 */
#include "identity/probes/drive/linux_disk_serial_text.h"

#include <algorithm>
#include <vector>

#include "identity/probes/drive/identify_block.h"

namespace wren {
namespace {

constexpr std::uint8_t kUnitSerialNumberPage = 0x80;
constexpr std::size_t kVpdHeaderSize = 4;

std::string TrimmedSerial(std::span<const std::uint8_t> bytes) {
  // The work area of the identify fix bounds the field; no serial a kernel publishes comes near it.
  std::vector<std::uint8_t> field(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(bytes.size(), kIdentifyWorkAreaSize)));
  TrimIdentifyText(field);
  return IdentifyFieldText(field);
}

}  // namespace

std::optional<std::string> SerialOfVpdPage80(std::span<const std::uint8_t> page) {
  if (page.size() < kVpdHeaderSize || page[1] != kUnitSerialNumberPage) {
    return std::nullopt;
  }
  const std::size_t length = (static_cast<std::size_t>(page[2]) << 8) | page[3];
  // A page that declares more than it holds yields the bytes present; one that declares zero
  // yields an empty string, not nullopt.
  return TrimmedSerial(page.subspan(kVpdHeaderSize, std::min(length, page.size() - kVpdHeaderSize)));
}

std::string SerialOfSysfsText(std::string_view text) {
  // The trim removes only spaces, so a newline left here would also shield any spaces before it.
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  return TrimmedSerial(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace wren
