#pragma once

#include <optional>
#include <string>
#include <vector>

#include "identity/probes/ip_address/windows_sockets.h"

namespace wren::testing {

// Windows Sockets answered from a script, with a record of every call. By default the stack starts, the host is
// "wren-host" and its one address is 192.168.1.20.
class ScriptedSockets final : public WindowsSockets {
 public:
  // --- The script.
  bool starts = true;
  // The bytes HostName writes; nothing makes HostName fail. Written as they are, terminator included only when
  // the text is shorter than the buffer.
  std::optional<std::string> host_name = std::string("wren-host");
  std::optional<std::vector<Ipv4Address>> host_addresses = std::vector<Ipv4Address>{{192, 168, 1, 20}};
  std::string resolver_why;  // the resolver's reason when host_addresses is empty
  bool address_text_fails = false;

  // --- What was asked.
  int startups = 0;
  int cleanups = 0;
  std::vector<std::string> resolved_names;

  // --- WindowsSockets
  bool Startup() override;
  bool HostName(std::span<char, kHostNameBufferSize> name) override;
  Answer<std::vector<Ipv4Address>> ResolveHostAddresses(const char* name) override;
  std::optional<CString> AddressText(const Ipv4Address& address) override;
  void Cleanup() override;

 private:
  void Called();
  bool started_ = false;
};

}  // namespace wren::testing
