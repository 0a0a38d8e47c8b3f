#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace wren {

// The largest attribute a disk publishes: a SCSI VPD page, a 4-byte header and up to 65535 bytes.
inline constexpr std::size_t kLargestAttribute = 4 + 65535;

// A small file's content, or why it could not be read (an errno value; EINVAL for a file that is not a regular
// file, EFBIG for one larger than the limit).
struct SmallFile {
  std::optional<std::string> content;
  int error = 0;
};

// Reads a small file of the system (a sysfs attribute, a zone file, a /proc file): a regular file only, opened
// without blocking, and at most `limit` bytes, so that a device or a pipe put in its place can neither hang nor
// exhaust the program. A /proc file reports no size, so it is read to its end. Plain system
// calls: a stream would set up the C++ locale machinery, which costs more than everything else a press reads.
SmallFile ReadSmallFile(const std::string& path, std::size_t limit = kLargestAttribute);

// Why a setting's file that this user may not read gives no answer: "the locale file /etc/locale.conf may not be
// read by this user (permission denied; its mode is 0600): a user who may read it, root among them, composes
// another code". `file` is what the machine calls it, `read_path` where it was opened (under a root folder).
std::string WhyNotReadableByThisUser(const std::string& file, const std::string& read_path);

}  // namespace wren
