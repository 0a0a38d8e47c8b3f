#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "identity/probes/platform.h"

namespace wren {

// Four bytes in network byte order.
using Ipv4Address = std::array<std::uint8_t, 4>;

inline constexpr std::size_t kHostNameBufferSize = 255;

// The Windows Sockets operations the address lookup makes, one call each. The native form is in
// ip_address_win32.cpp; tests script it.
class WindowsSockets {
 public:
  virtual ~WindowsSockets() = default;
  // WSAStartup; false means no other call follows, WSACleanup included.
  virtual bool Startup() = 0;
  // gethostname: the host name, terminated by a zero byte, into `name`; false on failure.
  virtual bool HostName(std::span<char, kHostNameBufferSize> name) = 0;
  // gethostbyname: the IPv4 addresses of `name` in the resolver's order (possibly none).
  virtual Answer<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) = 0;
  // inet_ntoa: the dotted-decimal form of an address, as the system's text; nothing when there is none.
  virtual std::optional<CString> AddressText(const Ipv4Address& address) = 0;
  // WSACleanup.
  virtual void Cleanup() = 0;
};

// The first IPv4 address of the host's own name, through one Windows Sockets session: start-up, the host name,
// its addresses, the first one's text, clean-up (none after a failed start-up).
Answer<CString> FirstHostAddressBySockets(WindowsSockets& sockets);

}  // namespace wren
