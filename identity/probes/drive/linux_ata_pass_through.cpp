/*
 * Builds the command that asks a drive for its identify block and decides from the kernel's report
 * whether the returned data may be used. The verdict goes from the outside in: first the transport
 * and the byte count, then the SCSI status, and for CHECK CONDITION the ATA status dug out of the
 * sense bytes.
 */
#include "identity/probes/drive/linux_ata_pass_through.h"

#include <algorithm>
#include <optional>

#include "identity/probes/drive/identify_block.h"

namespace wren {
namespace {

constexpr std::uint8_t kAtaPassThrough16 = 0x85;
constexpr std::uint8_t kProtocolPioDataIn = 4;
constexpr std::uint8_t kTransferFromDevice = 1 << 3;
constexpr std::uint8_t kLengthInBlocks = 1 << 2;
constexpr std::uint8_t kLengthInSectorCount = 2;

constexpr std::uint8_t kScsiGood = 0x00;
constexpr std::uint8_t kScsiCheckCondition = 0x02;
constexpr std::uint16_t kDriverSense = 0x08;
constexpr std::uint8_t kSenseNoSense = 0x0;
constexpr std::uint8_t kSenseRecoveredError = 0x1;
constexpr std::uint8_t kAtaStatusReturnDescriptor = 0x09;
constexpr std::uint8_t kAtaStatusError = 0x01;
constexpr std::uint8_t kAtaStatusDeviceFault = 0x20;

struct SenseSummary {
  std::uint8_t key = 0;
  std::optional<std::uint8_t> ata_status;
};

std::optional<SenseSummary> ParseSense(std::span<const std::uint8_t> sense) {
  if (sense.size() < 4) {
    return std::nullopt;
  }
  const std::uint8_t response_code = sense[0] & 0x7F;
  SenseSummary summary;
  if (response_code == 0x72 || response_code == 0x73) {  // descriptor format
    summary.key = sense[1] & 0x0F;
    // The end is bounded by both the declared length and the bytes present. With sense[7] = 14 the
    // end is 22, so a 14-byte descriptor at offset 8 has its status in the last byte, 21.
    const std::size_t end = sense.size() < 8 ? sense.size() : std::min<std::size_t>(sense.size(), 8u + sense[7]);
    for (std::size_t at = 8; at + 1 < end;) {
      const std::size_t length = 2u + sense[at + 1];
      if (sense[at] == kAtaStatusReturnDescriptor && length >= 14 && at + 13 < end) {
        summary.ata_status = sense[at + 13];
      }
      // The length is at least 2, so the walk moves on even past a descriptor that declares no
      // content.
      at += length;
    }
    return summary;
  }
  if (response_code == 0x70 || response_code == 0x71) {  // fixed format: ATA status in the information field
    if (sense.size() < 5) {
      return std::nullopt;
    }
    summary.key = sense[2] & 0x0F;
    summary.ata_status = sense[4];
    return summary;
  }
  return std::nullopt;
}

}  // namespace

std::array<std::uint8_t, 16> AtaIdentifyPassThroughCdb() {
  std::array<std::uint8_t, 16> cdb{};
  cdb[0] = kAtaPassThrough16;
  // The protocol field starts at bit 1, so 4 is stored as 0x08.
  cdb[1] = kProtocolPioDataIn << 1;
  cdb[2] = kTransferFromDevice | kLengthInBlocks | kLengthInSectorCount;
  cdb[6] = 1;  // sector count: one block
  cdb[14] = kAtaIdentifyDevice;
  return cdb;
}

bool AtaPassThroughSucceeded(const SgIoOutcome& outcome) {
  // The driver's sense bit only announces that sense bytes exist, so it is masked out; any other
  // driver bit fails the exchange.
  if (outcome.ioctl_result != 0 || outcome.host_status != 0 || (outcome.driver_status & ~kDriverSense) != 0 ||
      outcome.residual != 0) {
    return false;
  }
  const std::uint8_t status = outcome.scsi_status & 0x7E;
  if (status == kScsiGood) {
    return true;
  }
  if (status != kScsiCheckCondition) {
    return false;
  }
  // Some translation layers report a completed pass-through command as CHECK CONDITION carrying the ATA
  // registers; accept it only when the ATA status shows neither an error nor a device fault.
  const std::optional<SenseSummary> sense = ParseSense(outcome.sense);
  // Without an ATA status there is no proof that the command completed.
  if (!sense || !sense->ata_status) {
    return false;
  }
  if (sense->key != kSenseNoSense && sense->key != kSenseRecoveredError) {
    return false;
  }
  return (*sense->ata_status & (kAtaStatusError | kAtaStatusDeviceFault)) == 0;
}

}  // namespace wren
