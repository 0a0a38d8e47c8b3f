#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wren {

// The ATA IDENTIFY DEVICE command and the 512-byte block (256 little-endian words) it returns.
inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
inline constexpr std::size_t kIdentifyBlockSize = 512;
inline constexpr std::size_t kSerialFieldOffset = 20;  // words 10 to 19 of the identify block
inline constexpr std::size_t kSerialFieldLength = 20;
inline constexpr std::size_t kIdentifyWorkAreaSize = 260;

// Puts an ATA text field in reading order (each 16-bit word holds its first character in the high byte),
// then trims it (TrimIdentifyText). Fields longer than the 260-byte work area are left as they are; an odd last
// byte has no partner and is not swapped.
void FixIdentifyString(std::span<std::uint8_t> field);

// The trimming half of the fix, for a field already in reading order: drops the spaces at both ends and moves
// the characters to the start, padding with zero bytes. Spaces between characters stay; only the space
// character is removed, and a zero byte ends the leading run. Fields past the work area are left alone.
void TrimIdentifyText(std::span<std::uint8_t> field);

// The text of a fixed field: its bytes up to the first zero byte, or all of them without one.
std::string IdentifyFieldText(std::span<const std::uint8_t> field);

// The serial number of an identify block: its serial field fixed in place (FixIdentifyString), then its text.
std::string FixedSerialOfIdentifyBlock(std::span<std::uint8_t, kIdentifyBlockSize> block);

}  // namespace wren
