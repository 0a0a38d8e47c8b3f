#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace wren {

// The SCSI ATA PASS-THROUGH (16) command block that carries ATA IDENTIFY DEVICE (kAtaIdentifyDevice) as a PIO data-in
// transfer of one 512-byte block, as a SCSI/ATA translation layer (libata, USB bridges) expects it.
std::array<std::uint8_t, 16> AtaIdentifyPassThroughCdb();

// What the kernel reported for one SG_IO exchange.
struct SgIoOutcome {
  int ioctl_result = 0;           // the ioctl's return value
  std::uint8_t scsi_status = 0;   // sg_io_hdr.status
  std::uint16_t host_status = 0;
  std::uint16_t driver_status = 0;
  int residual = 0;               // bytes of the data transfer that did not arrive
  std::span<const std::uint8_t> sense;  // the sense bytes actually written
};

// True only when the exchange, the SCSI status and, where the sense data carries it, the ATA status all say the
// command completed and all 512 bytes arrived.
bool AtaPassThroughSucceeded(const SgIoOutcome& outcome);

}  // namespace wren
