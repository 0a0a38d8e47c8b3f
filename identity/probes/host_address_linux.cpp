#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "identity/probes/ip_address.h"
#include "identity/probes/native_platform.h"

namespace wren {

// The C library's resolver needs no start-up or clean-up.
bool NativePlatformImpl::SocketsStartup() { return true; }

void NativePlatformImpl::SocketsCleanup() {}

bool NativePlatformImpl::HostName(std::span<char, kHostNameBufferSize> name) {
  return gethostname(name.data(), name.size()) == 0;
}

// gethostbyname keeps the resolver's order of addresses (getaddrinfo sorts them by RFC 6724), so its reentrant
// form is used.
std::optional<std::vector<Ipv4Address>> NativePlatformImpl::ResolveHostAddresses(const char* name) {
  std::vector<char> work(1024);
  hostent entry{};
  hostent* result = nullptr;
  int resolver_error = 0;
  for (;;) {
    const int rc = gethostbyname_r(name, &entry, work.data(), work.size(), &result, &resolver_error);
    if (rc == ERANGE && work.size() < (1u << 20)) {
      work.resize(work.size() * 2);
      continue;
    }
    if (rc != 0 || result == nullptr) {
      return std::nullopt;
    }
    break;
  }
  std::vector<Ipv4Address> addresses;
  if (result->h_addrtype != AF_INET || result->h_length != 4) {
    return addresses;
  }
  for (char** entry_address = result->h_addr_list; *entry_address != nullptr; ++entry_address) {
    Ipv4Address address{};
    std::memcpy(address.data(), *entry_address, address.size());
    addresses.push_back(address);
  }
  return addresses;
}

std::optional<std::string> NativePlatformImpl::AddressText(const Ipv4Address& address) {
  return FormatDottedQuad(address);
}

}  // namespace wren
