#pragma once

#include <string>

#include "identity/probes/platform.h"
#include "identity/text.h"

namespace wren {

inline constexpr const char* kDefaultIpAddress = "0.0.0.0";

// Dotted-decimal form of an address, its bytes in network order: "192.168.1.20".
std::string FormatDottedQuad(const Ipv4Address& address);

// Leaves the first IPv4 address of the host's own name in g_strIpAddress, or "0.0.0.0".
void CollectIpAddress();

}  // namespace wren
