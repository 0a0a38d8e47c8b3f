#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wren {

// Serial numbers as a kernel publishes them, turned into serial text by the rules of the ATA identify field:
// spaces at both ends dropped, the text ended at its first zero byte. A SATA drive's serial therefore reads the
// same from its identify block and from the pages below.

// The serial of a SCSI Unit Serial Number page (VPD page 0x80: page code, then a big-endian length at bytes 2-3,
// then the serial). Nothing when the bytes are not such a page. For a SATA disk the kernel builds this page from
// words 10-19 of the identify block, in reading order.
std::optional<std::string> SerialOfVpdPage80(std::span<const std::uint8_t> page);

// The serial of a text attribute ("serial" of an NVMe controller or a virtio disk, "serial" of an MMC card):
// without the line end the kernel appends.
std::string SerialOfSysfsText(std::string_view text);

}  // namespace wren
