#pragma once

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"

namespace wren {

inline constexpr const char* kDefaultIpAddress = "0.0.0.0";

// The first IPv4 address of the host's own name on the machine `platform` describes, or "0.0.0.0".
ProbedText CollectIpAddress(Platform& platform);

}  // namespace wren
