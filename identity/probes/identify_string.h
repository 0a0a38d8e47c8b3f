#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wren {

inline constexpr std::size_t kSerialFieldOffset = 20;  // words 10 to 19 of the identify block
inline constexpr std::size_t kSerialFieldLength = 20;
inline constexpr std::size_t kIdentifyWorkAreaSize = 260;

// Puts an ATA text field in reading order (each 16-bit word holds its first character in the high byte),
// drops the spaces at both ends and moves the characters to the start, padding with zero bytes. Spaces between
// characters stay; only the space character is removed. Fields longer than the 260-byte work area are left as
// they are; an odd last byte has no partner and is not swapped.
void FixIdentifyString(std::span<std::uint8_t> field);

// The serial text of a fixed serial field: its bytes up to the first zero byte, or all 20 without one.
std::string SerialFieldText(std::span<const std::uint8_t, kSerialFieldLength> field);

}  // namespace wren
