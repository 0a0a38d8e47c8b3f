/*
 * Asks the platform for the host's IPv4 address, and answers with the default text and a reason
 * when it is missing or empty.
 */
#include "identity/probes/ip_address.h"

namespace wren {

ProbedText CollectIpAddress(Platform& platform) {
  Answer<CString> address = platform.HostIpv4Address();
  if (!address.value) {
    return {FromAscii(kDefaultIpAddress), address.why.empty() ? "the host name does not resolve" : address.why};
  }
  if (address.value->empty()) {
    return {FromAscii(kDefaultIpAddress), "the address text was empty"};
  }
  return {std::move(*address.value), ""};
}

}  // namespace wren
