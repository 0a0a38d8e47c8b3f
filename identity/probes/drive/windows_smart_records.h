#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "identity/probes/drive/identify_block.h"

namespace wren {

inline constexpr std::size_t kSmartRequestSize = 32;   // SENDCMDINPARAMS without its one-byte buffer tail
inline constexpr std::size_t kSmartReplySize = 528;    // SENDCMDOUTPARAMS without its tail, plus 512 data bytes
inline constexpr std::uint32_t kSmartRcvDriveData = 0x7C088;

// Byte layout of the SMART request record (SENDCMDINPARAMS without its one-byte buffer tail), little-endian.
namespace smart_request {
inline constexpr std::size_t kBufferSize = 0;     // 4 bytes
inline constexpr std::size_t kFeaturesReg = 4;    // IDEREGS starts here
inline constexpr std::size_t kDriveHeadReg = 9;
inline constexpr std::size_t kCommandReg = 10;
inline constexpr std::size_t kDriveNumber = 12;
inline constexpr std::size_t kDwReserved = 16;    // 4 x 4 bytes
}  // namespace smart_request

// Byte layout of the SMART reply record (SENDCMDOUTPARAMS with a 512-byte data area), little-endian.
namespace smart_reply {
inline constexpr std::size_t kBufferSize = 0;     // 4 bytes
inline constexpr std::size_t kDriverError = 4;    // DRIVERSTATUS starts here
inline constexpr std::size_t kData = 16;          // the identify block
}  // namespace smart_reply

// Fills a zero-filled request record with the IDENTIFY DEVICE request.
void PrepareIdentifyRequest(std::span<std::uint8_t, kSmartRequestSize> request);

// Presets a zero-filled reply record for a 512-byte answer.
void PrepareIdentifyReply(std::span<std::uint8_t, kSmartReplySize> reply);

// The identify block inside a reply record.
std::span<const std::uint8_t, kIdentifyBlockSize> IdentifyBlockOf(std::span<const std::uint8_t, kSmartReplySize> reply);
std::span<std::uint8_t, kIdentifyBlockSize> IdentifyBlockOf(std::span<std::uint8_t, kSmartReplySize> reply);

}  // namespace wren
