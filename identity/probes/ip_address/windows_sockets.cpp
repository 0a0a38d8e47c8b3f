/*
 * Finds the first IPv4 address of the host's own name in one sockets session.
 * FirstHostAddressBySockets brackets the session, and FirstAddressOfHostName does the lookups
 * inside it, turning each failed step into a reason. The text is made before clean-up, since the
 * conversion is itself a sockets call.
 */
#include "identity/probes/ip_address/windows_sockets.h"

#include <algorithm>
#include <string>

namespace wren {
namespace {

// Only called inside a started session.
Answer<CString> FirstAddressOfHostName(WindowsSockets& sockets) {
  std::array<char, kHostNameBufferSize> name{};
  if (!sockets.HostName(name)) {
    return Answer<CString>::None("the host name could not be read");
  }
  // A name that fills the whole buffer has no terminating zero byte and was cut short.
  if (std::find(name.begin(), name.end(), '\0') == name.end()) {
    return Answer<CString>::None("the host name does not fit in 255 bytes");
  }
  const Answer<std::vector<Ipv4Address>> addresses = sockets.ResolveHostAddresses(name.data());
  if (!addresses.value) {
    return Answer<CString>::None(addresses.why.empty() ? "the host name does not resolve" : addresses.why);
  }
  // A lookup can succeed with no addresses, and front() on an empty vector is undefined.
  if (addresses.value->empty()) {
    return Answer<CString>::None("the host name has no IPv4 address");
  }
  std::optional<CString> text = sockets.AddressText(addresses.value->front());
  if (!text) {
    return Answer<CString>::None("the address could not be written in dotted form");
  }
  return Answer<CString>::Of(std::move(*text));
}

}  // namespace

Answer<CString> FirstHostAddressBySockets(WindowsSockets& sockets) {
  if (!sockets.Startup()) {
    return Answer<CString>::None("the network stack did not start");
  }
  // The answer is held rather than returned at once, so that clean-up follows both success and
  // failure.
  Answer<CString> address = FirstAddressOfHostName(sockets);
  sockets.Cleanup();
  return address;
}

}  // namespace wren
