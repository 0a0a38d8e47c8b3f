#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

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
namespace {

bool HasIpv6Address(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) {
    return false;
  }
  freeaddrinfo(found);
  return true;
}

// The resolver's reason, as h_errno gives it; a name known only by IPv6 addresses is said to be so.
std::string ResolverFailure(const char* name, int resolver_error) {
  if (resolver_error != TRY_AGAIN && HasIpv6Address(name)) {
    return "the host name has no IPv4 address";
  }
  switch (resolver_error) {
    case NO_DATA:
      return "the host name has no IPv4 address";
    case TRY_AGAIN:
      return "the resolver did not answer in time";
    case NO_RECOVERY:
      return "the resolver failed";
    default:
      return "the host name does not resolve";
  }
}

}  // namespace

Answer<std::vector<Ipv4Address>> NativePlatformImpl::ResolveHostAddresses(const char* name) {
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
      return Answer<std::vector<Ipv4Address>>::None(ResolverFailure(name, resolver_error));
    }
    break;
  }
  std::vector<Ipv4Address> addresses;
  if (result->h_addrtype != AF_INET || result->h_length != 4) {
    return Answer<std::vector<Ipv4Address>>::Of(addresses);
  }
  for (char** entry_address = result->h_addr_list; *entry_address != nullptr; ++entry_address) {
    Ipv4Address address{};
    std::memcpy(address.data(), *entry_address, address.size());
    addresses.push_back(address);
  }
  return Answer<std::vector<Ipv4Address>>::Of(std::move(addresses));
}

std::optional<std::string> NativePlatformImpl::AddressText(const Ipv4Address& address) {
  return FormatDottedQuad(address);
}

}  // namespace wren
