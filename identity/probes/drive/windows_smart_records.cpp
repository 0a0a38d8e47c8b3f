#include "identity/probes/drive/windows_smart_records.h"

namespace wren {
namespace {

void StoreLittleEndian32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

void PrepareIdentifyRequest(std::span<std::uint8_t, kSmartRequestSize> request) {
  // cBufferSize, the other registers, bDriveNumber and the reserved fields stay 0: the drive is the one whose
  // device was opened.
  request[smart_request::kCommandReg] = kAtaIdentifyDevice;
}

void PrepareIdentifyReply(std::span<std::uint8_t, kSmartReplySize> reply) {
  StoreLittleEndian32(&reply[smart_reply::kBufferSize], static_cast<std::uint32_t>(kIdentifyBlockSize));
}

std::span<const std::uint8_t, kIdentifyBlockSize> IdentifyBlockOf(std::span<const std::uint8_t, kSmartReplySize> reply) {
  return reply.subspan<smart_reply::kData, kIdentifyBlockSize>();
}

std::span<std::uint8_t, kIdentifyBlockSize> IdentifyBlockOf(std::span<std::uint8_t, kSmartReplySize> reply) {
  return reply.subspan<smart_reply::kData, kIdentifyBlockSize>();
}

}  // namespace wren
