#include "identity/probes/ip_address.h"

#include <algorithm>
#include <array>

namespace wren {

std::string FormatDottedQuad(const Ipv4Address& address) {
  std::string text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i != 0) {
      text.push_back('.');
    }
    text += std::to_string(address[i]);
  }
  return text;
}

namespace {

// The text of the first address of the host's own name, or why there is none; only called inside a started
// session.
ProbedText FirstHostAddressText(Platform& platform) {
  std::array<char, kHostNameBufferSize> name{};
  if (!platform.HostName(name)) {
    return {{}, "the host name could not be read"};
  }
  // A name that fills the whole buffer has no terminating zero byte and was cut short.
  if (std::find(name.begin(), name.end(), '\0') == name.end()) {
    return {{}, "the host name does not fit in 255 bytes"};
  }
  const Answer<std::vector<Ipv4Address>> addresses = platform.ResolveHostAddresses(name.data());
  if (!addresses.value) {
    return {{}, addresses.why.empty() ? "the host name does not resolve" : addresses.why};
  }
  if (addresses.value->empty()) {
    return {{}, "the host name has no IPv4 address"};
  }
  const std::optional<std::string> text = platform.AddressText(addresses.value->front());
  if (!text) {
    return {{}, "the address could not be written in dotted form"};
  }
  CString ip = platform.WidenAnsi(*text);
  if (ip.empty()) {
    return {{}, "the address text was empty"};
  }
  return {ip, ""};
}

}  // namespace

ProbedText CollectIpAddress(Platform& platform) {
  ProbedText ip{{}, "the network stack did not start"};
  if (platform.SocketsStartup()) {
    ip = FirstHostAddressText(platform);
    platform.SocketsCleanup();
  }
  if (ip.text.empty()) {
    ip.text = FromAscii(kDefaultIpAddress);
  }
  return ip;
}

}  // namespace wren
