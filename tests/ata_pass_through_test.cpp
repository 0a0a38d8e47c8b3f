/*
 * Tests the two pure parts of reading a drive's identity through Linux's SCSI pass-through: the
 * command bytes that wrap the ATA command, and the judgement whether a finished call succeeded. No
 * drive is touched; outcomes are built by hand.
 */
#include "identity/probes/drive/linux_ata_pass_through.h"

#include <gtest/gtest.h>

#include <vector>

namespace wren {
namespace {

TEST(AtaPassThrough, IdentifyCdbCarriesIdentifyDeviceAsOnePioDataInBlock) {
  // 0x85 is ATA PASS-THROUGH (16). 0x08 is protocol 4, PIO data-in, shifted left by one; 0x0E says
  // from the device, in blocks, with the length in the sector count, which is the 1 at byte 6.
  // 0xEC is IDENTIFY DEVICE.
  const std::array<std::uint8_t, 16> expected{0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
  EXPECT_EQ(AtaIdentifyPassThroughCdb(), expected);
}

std::vector<std::uint8_t> DescriptorSense(std::uint8_t key, std::uint8_t ata_status) {
  // An 8-byte header and a 14-byte descriptor make 22 bytes, with the ATA status in the last.
  std::vector<std::uint8_t> sense(22, 0);
  sense[0] = 0x72;
  sense[1] = key;
  sense[2] = 0x00;
  sense[3] = 0x1D;  // ATA PASS THROUGH INFORMATION AVAILABLE
  sense[7] = 14;    // one ATA status return descriptor
  sense[8] = 0x09;
  sense[9] = 0x0C;
  sense[21] = ata_status;
  return sense;
}

TEST(AtaPassThrough, SucceedsOnlyWhenEveryLayerSaysTheCommandCompleted) {
  // These differ in one value each: 0x51 is 0x50 with the error bit, 0x70 is 0x50 with the device
  // fault bit (0x20), and 0xB is the sense key for an aborted command.
  const std::vector<std::uint8_t> recovered_ok = DescriptorSense(0x1, 0x50);
  const std::vector<std::uint8_t> ata_error = DescriptorSense(0x1, 0x51);
  const std::vector<std::uint8_t> device_fault = DescriptorSense(0x1, 0x70);
  const std::vector<std::uint8_t> aborted = DescriptorSense(0xB, 0x50);
  const std::vector<std::uint8_t> illegal_request{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0};
  // Fixed format has the sense key in byte 2 and here the ATA status in byte 4, with 0x1D in byte
  // 13.
  const std::vector<std::uint8_t> fixed_ok{0x70, 0, 0x01, 0x00, 0x50, 0, 0, 10, 0, 0, 0, 0, 0, 0x1D};
  struct Case {
    const char* name;
    SgIoOutcome outcome;
    bool succeeded;
  };
  // Check condition (0x02) alone decides nothing: it passes with sense that shows a clean ATA
  // status and fails without. The truncated case keeps 12 bytes, so the status at offset 21 is cut
  // off.
  const Case cases[] = {
      {"good status", {0, 0x00, 0, 0, 0, {}}, true},
      {"ioctl failed", {-1, 0x00, 0, 0, 0, {}}, false},
      {"host error", {0, 0x00, 0x07, 0, 0, {}}, false},
      {"driver error", {0, 0x00, 0, 0x06, 0, {}}, false},
      {"short transfer", {0, 0x00, 0, 0, 12, {}}, false},
      {"busy", {0, 0x08, 0, 0, 0, {}}, false},
      {"check condition without sense", {0, 0x02, 0, 0x08, 0, {}}, false},
      {"recovered error with clean ATA status", {0, 0x02, 0, 0x08, 0, recovered_ok}, true},
      {"ATA error bit", {0, 0x02, 0, 0x08, 0, ata_error}, false},
      {"ATA device fault", {0, 0x02, 0, 0x08, 0, device_fault}, false},
      {"aborted command", {0, 0x02, 0, 0x08, 0, aborted}, false},
      {"illegal request, fixed format", {0, 0x02, 0, 0x08, 0, illegal_request}, false},
      {"fixed format with clean ATA status", {0, 0x02, 0, 0x08, 0, fixed_ok}, true},
      {"truncated descriptor", {0, 0x02, 0, 0x08, 0, std::span(recovered_ok).first(12)}, false},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
    EXPECT_EQ(AtaPassThroughSucceeded(c.outcome), c.succeeded) << c.name;
  }
}

}  // namespace
}  // namespace wren
