#pragma once

#include <string>
#include <string_view>

#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"

namespace wren {

inline constexpr const char* kDefaultIpAddress = "0.0.0.0";

// What the piece may hold, for a person.
inline constexpr std::string_view kIpAddressGrammar = "a dotted IPv4 address";

// True for a dotted-decimal IPv4 address as the resolver writes it: four numbers from 0 to 255, no leading zero.
bool IsIpAddressText(const CString& text);

// What an address text of the code means, for a person: empty for an address, or why it is the default.
std::string IpAddressMeaning(const std::string& text);

// The first IPv4 address of the host's own name on the machine `platform` describes, or "0.0.0.0".
ProbedText CollectIpAddress(Platform& platform);

}  // namespace wren
