#pragma once

#include <optional>
#include <string>

namespace wren {

// The whole content of a small file (a sysfs attribute), or nothing when it cannot be read. Plain system calls:
// a stream would set up the C++ locale machinery, which costs more than everything else a press reads.
std::optional<std::string> ReadSmallFile(const std::string& path);

}  // namespace wren
