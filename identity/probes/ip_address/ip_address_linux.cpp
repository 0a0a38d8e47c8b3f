// The host's own name and its first IPv4 address through the C library's resolver, which needs no start-up.
#include <arpa/inet.h>
#include <limits.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "identity/probes/native_platform.h"

namespace wren {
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

// The resolver waits at least a second for a name server (its smallest timeout) before it gives up on it.
constexpr auto kShortestNameServerTimeout = std::chrono::seconds(1);

// Why the name server gave no answer. The resolver reports a refused query, an unreachable server and a timeout
// alike, so the time it took tells them apart: only a timeout takes a whole timeout.
std::string NameServerFailure(std::chrono::steady_clock::duration waited) {
  return waited < kShortestNameServerTimeout ? "the name server refused the query or could not be reached"
                                             : "the name server did not answer in time";
}

// The resolver's reason, as h_errno gives it; a name known only by IPv6 addresses is said to be so.
std::string ResolverFailure(const char* name, int resolver_error, std::chrono::steady_clock::duration waited) {
  if (resolver_error != TRY_AGAIN && HasIpv6Address(name)) {
    return "the host name has no IPv4 address";
  }
  switch (resolver_error) {
    case NO_DATA:
      return "the host name has no IPv4 address";
    case TRY_AGAIN:
      return NameServerFailure(waited);
    case NO_RECOVERY:
      return "the resolver failed";
    default:
      return "the host name does not resolve";
  }
}

// The first IPv4 address of `name` in the resolver's order. gethostbyname_r keeps that order; getaddrinfo would
// sort the addresses by RFC 6724.
Answer<in_addr> FirstIpv4Address(const char* name) {
  std::vector<char> work(1024);
  hostent entry{};
  hostent* result = nullptr;
  int resolver_error = 0;
  for (;;) {
    const auto asked = std::chrono::steady_clock::now();
    const int rc = gethostbyname_r(name, &entry, work.data(), work.size(), &result, &resolver_error);
    if (rc == ERANGE && work.size() < (1u << 20)) {
      work.resize(work.size() * 2);
      continue;
    }
    if (rc != 0 && rc != ENOENT && resolver_error == NETDB_INTERNAL) {
      // The resolver could not work at all (no file descriptor left, say): that, not an answer about the name.
      return Answer<in_addr>::None("the resolver could not run: " + std::string(std::strerror(rc)));
    }
    if (rc != 0 || result == nullptr) {
      return Answer<in_addr>::None(ResolverFailure(name, resolver_error, std::chrono::steady_clock::now() - asked));
    }
    break;
  }
  if (result->h_addrtype != AF_INET || result->h_length != sizeof(in_addr) || result->h_addr_list[0] == nullptr) {
    return Answer<in_addr>::None("the host name has no IPv4 address");
  }
  in_addr first{};
  std::copy_n(result->h_addr_list[0], sizeof first, reinterpret_cast<char*>(&first));
  return Answer<in_addr>::Of(first);
}

}  // namespace

Answer<CString> NativePlatformImpl::HostIpv4Address() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  // The C library reports a name that does not fit rather than cutting it short.
  if (gethostname(name.data(), name.size()) != 0) {
    return Answer<CString>::None("the host name could not be read");
  }
  const Answer<in_addr> address = FirstIpv4Address(name.data());
  if (!address.value) {
    return Answer<CString>::None(address.why);
  }
  std::array<char, INET_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET, &*address.value, text.data(), text.size()) == nullptr) {
    return Answer<CString>::None("the address could not be written in dotted form");
  }
  return Answer<CString>::Of(FromAscii(text.data()));
}

}  // namespace wren
