#pragma once

#include <string>

#include "identity/probes/platform.h"

namespace wren {

// Where Linux publishes CPU 0's Main ID Register (64-bit ARM), under the sysfs root.
inline constexpr const char* kCpu0MainIdPath = "/devices/system/cpu/cpu0/regs/identification/midr_el1";

// CPU 0's Main ID Register as the kernel under `sysfs` publishes it to every user, or why it does not.
Answer<ProcessorIdentification> ReadPublishedMainId(const std::string& sysfs);

}  // namespace wren
