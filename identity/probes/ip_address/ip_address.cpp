/*
 * Collects the host's IPv4 address as text, with a default and a reason on failure, and checks or
 * explains such texts.
 */
#include "identity/probes/ip_address/ip_address.h"

#include "identity/probes/piece_grammar.h"

namespace wren {

bool IsIpAddressText(const CString& text) {
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part runs to the end of the text, so in "1.2.3.4.5" it is "4.5". "1.2.3" fails at
    // its third part, where no dot is left to find.
    const std::size_t dot = part < 3 ? text.find(L'.', start) : text.size();
    if (dot == CString::npos || !IsPlainDecimal(text.substr(start, dot - start), 255)) {
      return false;
    }
    start = dot + 1;
  }
  return true;
}

std::string IpAddressMeaning(const std::string& text) {
  return text == kDefaultIpAddress ? "the default: the host name did not resolve" : "";
}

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
