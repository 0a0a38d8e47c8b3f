// Windows Sockets through WSOCK32.dll: start-up, the host's own name, its first address, clean-up.
#include <winsock.h>

#include <cstring>
#include <utility>

#include "identity/probes/windows_ansi_text.h"
#include "identity/probes/native_platform.h"
#include "identity/probes/ip_address/windows_sockets.h"

namespace wren {
namespace {

class Win32Sockets final : public WindowsSockets {
 public:
  // Asks for Windows Sockets version 2.0 (major version 2 in the low byte); WSOCK32.dll grants it.
  bool Startup() override {
    WSADATA sss;
    return WSAStartup(0x0002, &sss) == 0;
  }

  bool HostName(std::span<char, kHostNameBufferSize> name) override {
    return gethostname(name.data(), static_cast<int>(name.size())) == 0;
  }

  Answer<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) override {
    const hostent* entry = gethostbyname(name);
    if (entry == nullptr) {
      return Answer<std::vector<Ipv4Address>>::None(
          WSAGetLastError() == WSANO_DATA ? "the host name has no IPv4 address" : "the host name does not resolve");
    }
    // The entry belongs to Windows Sockets and lives until the next call on this thread: copy it out now.
    std::vector<Ipv4Address> addresses;
    for (char** at = entry->h_addr_list; at != nullptr && *at != nullptr; ++at) {
      Ipv4Address address{};
      std::memcpy(address.data(), *at, address.size());
      addresses.push_back(address);
    }
    return Answer<std::vector<Ipv4Address>>::Of(std::move(addresses));
  }

  std::optional<CString> AddressText(const Ipv4Address& address) override {
    in_addr in{};
    std::memcpy(&in, address.data(), address.size());
    const char* text = inet_ntoa(in);
    if (text == nullptr) {
      return std::nullopt;
    }
    return WidenAnsi(text);
  }

  void Cleanup() override { WSACleanup(); }
};

}  // namespace

Answer<CString> NativePlatformImpl::HostIpv4Address() {
  Win32Sockets sockets;
  return FirstHostAddressBySockets(sockets);
}

}  // namespace wren
